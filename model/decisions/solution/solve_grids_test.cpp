/*
 * Runs the life-cycle driver on small hand-made grids with a stub per-age solver whose numbers
 * encode age, vector and point, so that a block or link in the wrong place shows as a wrong
 * number. The checks compare the stored slice and link files, the solution left in memory, the
 * console lines and the links recorded for each age index. Limited analyses first need a full
 * solve in the same temporary directory, since they build on its files; a changed offset in the
 * second solve then tells new values from kept ones.
 */
#include "decisions/solution/solve_grids.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/text.h"
#include "decisions/solution/slice_files.h"
#include "decisions/solution/solve_life_cycle_model.h"
#include "decisions/solution/solution_test_job.h"
#include "testing/fatal_lines.h"

namespace {

namespace fs = std::filesystem;
using V = SolutionVector;

// "   1.25000000000000     ": the real field of a value below 10.
std::string real_line(const std::string& fixed) {
  // Right-aligns the number in 19 characters and adds 5 blanks: "1.25000000000000" has 16
  // characters and so gets 3 blanks in front. The text must not be longer than 19 characters, or
  // the unsigned subtraction wraps round.
  return std::string(19 - fixed.size(), ' ') + fixed + "     \n";
}

// The stub's 1000 x age + point for ages of 2, 1, 2 and 1 points, youngest age first. Whole
// numbers appear in the text files without decimals, unlike the consumption lines.
const std::string kValueLines = "60001\n60002\n61001\n62001\n62002\n63001\n";
const std::string kConsumptionLines =
    real_line("1.25000000000000") + real_line("2.25000000000000") + real_line("1.25000000000000") +
    real_line("1.25000000000000") + real_line("2.25000000000000") + real_line("1.25000000000000");

// `std::getline` drops the line ends, and a final line end gives no extra empty line, so the size
// of the result is the number of lines written.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Covers the default road: one slice, text form and grids saved, with no optional vectors present.
TEST(SolveGrids, OneSliceTextFileHoldsTheBlocksFromTheYoungestAge) {
  SolutionTestJob t;
  solve_life_cycle_model(t.job, stub_services());
  EXPECT_EQ(t.read("1.dat"), kValueLines + kConsumptionLines);
  EXPECT_FALSE(fs::exists(t.grids("1a.dat")));  // one slice: no link
  // The solution stays in memory, vectors 1 and 2 only.
  ASSERT_TRUE(grid_solution_in_memory(t.job));
  // Vec1 counts from 1: the two points of age 60 fill entries 1 and 2, so entry 3 is the only
  // point of age 61.
  EXPECT_EQ(t.job.grid_solution.vector(V::kValue)(3), 61001.0);
  EXPECT_FALSE(t.job.grid_solution.has(V::kEmploymentFirst));
  // Memory must be given back explicitly; a later one-slice solve of the same job stops otherwise.
  release_grid_solution(t.job);
  EXPECT_FALSE(grid_solution_in_memory(t.job));
}

TEST(SolveGrids, StreamFileHoldsTheSameValuesAsReals) {
  SolutionTestJob t;
  // Element 19 at 1 selects the stream form, which changes the extension to .uft and stores plain
  // 8-byte reals without any line structure.
  t.options().GridOptions(19) = 1;
  solve_life_cycle_model(t.job, stub_services());
  const std::vector<double> expected = {60001, 60002, 61001, 62001, 62002, 63001,
                                        1.25,  2.25,  1.25,  1.25,  2.25,  1.25};
  EXPECT_EQ(t.read_reals("1.uft"), expected);
  EXPECT_FALSE(fs::exists(t.grids("1.dat")));
}

// Checks that a vector's blocks close up when it is missing at some ages, instead of leaving gaps.
TEST(SolveGrids, AgeDependentVectorsHaveBlocksOnlyWhereTheyArePresent) {
  // Employment up to 61; quasi-hyperbolic components at every age, released
  // from memory after the solve; one slice.
  SolutionTestJob t;
  t.options().EmploymentOptions(1) = 1;
  t.options().ModelOptions(49) = 1;
  solve_life_cycle_model(t.job, stub_services());
  // The stub writes 100 k + point, so 301 is vector 3 at point 1. Vectors 3 and 4 hold three
  // entries, for the 2 + 1 points of ages 60 and 61, while vectors 10 and 11 hold all six.
  EXPECT_EQ(t.read("1.dat"), kValueLines + kConsumptionLines + "301\n302\n301\n401\n402\n401\n" +
                                 "1001\n1002\n1001\n1001\n1002\n1001\n" +
                                 "1101\n1102\n1101\n1101\n1102\n1101\n");
  // The file above still holds vectors 10 and 11, because they are released only after it is
  // written.
  EXPECT_TRUE(t.job.grid_solution.has(V::kEmploymentSecond));
  EXPECT_FALSE(t.job.grid_solution.has(V::kFirstFurtherValue));
}

TEST(SolveGrids, RetiredRowsCarryContributionAndReceiptWhenPensionAgesRunPastWork) {
  // Last working age 61, latest pension age 63 > 61 + 1: the contribution and
  // pension-receipt columns exist at 62, past work, and are filled there.
  SolutionTestJob t;
  t.options().PensionOptions(11) = 1;
  t.options().PolicyParameters(44) = 1;
  t.options().PolicyParameters(59) = 0;
  const SolutionLayout layout = solution_layout(t.job);
  // Age index 3 is age 62. Its four columns are vectors 1, 2, 6 and 9, so vector 6 lands in column
  // 3 and vector 9 in column 4.
  const ResultColumns at62 = result_columns(layout, 3);
  EXPECT_EQ(at62.count, 4);
  EXPECT_EQ(at62.column(V::kContribution), 3);
  EXPECT_EQ(at62.column(V::kPensionReceipt), 4);
  EXPECT_EQ(result_columns(layout, 4).count, 2);  // 63: neither

  // A retired row with only value and consumption set must show the missing-value marker in the
  // other two columns, not a number left over from the allocation.
  GridResultMatrix row;
  row.columns = at62;
  row.values.resize(1, at62.count);
  RetiredRowResults results;
  results.value = 5.5;
  results.consumption = 2.0;
  store_retired_row(row, 1, results);
  EXPECT_EQ(row.values(1, 1), 5.5);
  EXPECT_EQ(row.values(1, 3), kMissingResult);
  EXPECT_EQ(row.values(1, 4), kMissingResult);

  solve_life_cycle_model(t.job, stub_services());
  // Vector 6 and 9 have blocks at 60, 61 and 62: four points each.
  EXPECT_EQ(t.read("1.dat"), kValueLines + kConsumptionLines + "601\n602\n601\n601\n602\n" +
                                 "901\n902\n901\n901\n902\n");
}

TEST(SolveGrids, TwoSlicesLinkThroughTheLinkFileWhateverTheSaveFlag) {
  SolutionTestJob t;
  // Two slices of two ages: slice 2 holds ages 62 and 63 and is solved first, slice 1 holds 60 and
  // 61.
  t.options().GridOptions(6) = 2;
  t.job.settings.save_grids_flag = 0;
  std::map<int, AgeCallRecord> calls;
  // The record is keyed by age index, so 1 is age 60 and 4 is age 63.
  solve_life_cycle_model(t.job, stub_services({0.0, &calls}));
  EXPECT_EQ(t.read("2.dat"), "62001\n62002\n63001\n" + real_line("1.25000000000000") +
                                 real_line("2.25000000000000") + real_line("1.25000000000000"));
  // The link holds the values of slice 2's youngest age, as reals.
  EXPECT_EQ(t.read("2a.dat"), real_line("62001.0000000000") + real_line("62002.0000000000"));
  EXPECT_EQ(t.read("1.dat"), "60001\n60002\n61001\n" + real_line("1.25000000000000") +
                                 real_line("2.25000000000000") + real_line("1.25000000000000"));
  // Age 61 (index 2) starts from age 62 read back from the link file; the
  // oldest age from one row of zeros and one axis record of zeros.
  EXPECT_EQ(calls[2].link_columns, (std::vector<std::vector<double>>{{62001, 62002}}));
  // The test grid gives age index a the upper limit 10 x a, so 30 shows that the axes are those of
  // index 3, age 62.
  EXPECT_EQ(calls[2].next_axis_upper, 30.0);
  EXPECT_EQ(calls[4].link_columns, (std::vector<std::vector<double>>{{0}}));
  EXPECT_EQ(calls[4].next_axis_count, 1u);
  EXPECT_EQ(calls[4].next_axis_upper, 0.0);
  // Within a slice the link comes from the results just solved, not from a file.
  EXPECT_EQ(calls[3].link_columns, (std::vector<std::vector<double>>{{63001}}));
  // Only a one-slice solve moves its vectors into the job.
  EXPECT_FALSE(grid_solution_in_memory(t.job));
}

// The save flag counts only with one slice; the results are then found in memory alone.
TEST(SolveGrids, OneSliceWithoutSavingWritesNothing) {
  SolutionTestJob t;
  t.job.settings.save_grids_flag = 0;
  solve_life_cycle_model(t.job, stub_services());
  EXPECT_TRUE(fs::is_empty(t.run.grids_directory));
  EXPECT_TRUE(grid_solution_in_memory(t.job));
}

TEST(SolveGrids, OneAgePerSliceStartsFromTheOlderSliceFile) {
  // Three columns of link: value, then the two further value components
  // (vectors 10 and 11) of the older age, read past vectors 2 to 9.
  for (const double form : {0.0, 1.0}) {
    SolutionTestJob t;
    // Four slices for four ages, so no link files may appear and each younger age must find its
    // link inside the older slice's full file.
    t.options().GridOptions(6) = 4;
    t.options().GridOptions(19) = form;
    t.options().ModelOptions(49) = 1;
    t.options().EmploymentOptions(1) = 1;
    std::map<int, AgeCallRecord> calls;
    solve_life_cycle_model(t.job, stub_services({0.0, &calls}));
    for (int slice = 1; slice <= 4; ++slice)
      EXPECT_FALSE(fs::exists(t.grids(std::to_string(slice) + (form > 0.5 ? "a.uft" : "a.dat"))));
    // Age 60 starts from the single point of age 61: its value 61001, then 100 x 10 + 1 and 100 x
    // 11 + 1 from vectors 10 and 11.
    EXPECT_EQ(calls[1].link_columns, (std::vector<std::vector<double>>{{61001}, {1001}, {1101}}));
    EXPECT_EQ(calls[2].link_columns,
              (std::vector<std::vector<double>>{{62001, 62002}, {1001, 1002}, {1101, 1102}}));
  }
}

TEST(SolveGrids, LimitedAnalysisInsideASliceRestoresTheStoredSlice) {
  SolutionTestJob t;
  t.options().GridOptions(6) = 2;
  solve_life_cycle_model(t.job, stub_services());
  // Re-solve age 62 alone (upper and lower age 62): slice 2 is restored, age
  // 63 keeps its stored values and gives age 62 its link.
  t.options().ModelOptions(23) = 1;
  t.options().ModelOptions(24) = 62;
  t.options().ModelOptions(25) = 62;
  std::map<int, AgeCallRecord> calls;
  // The offset of 0.5 marks whatever this second solve writes; whole values and consumption ending
  // in .25 are left from the first.
  solve_life_cycle_model(t.job, stub_services({0.5, &calls}));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[3].link_columns, (std::vector<std::vector<double>>{{63001}}));
  EXPECT_EQ(t.read("2.dat"), real_line("62001.5000000000") + real_line("62002.5000000000") +
                                 "63001\n" + real_line("1.75000000000000") +
                                 real_line("2.75000000000000") + real_line("1.25000000000000"));
  // Age 62 is the youngest of its slice, so the link file has to follow the new values.
  EXPECT_EQ(t.read("2a.dat"), real_line("62001.5000000000") + real_line("62002.5000000000"));
  EXPECT_EQ(t.read("1.dat").substr(0, 6), "60001\n");  // slice 1 untouched
}

TEST(SolveGrids, LimitedAnalysisAboveTheSliceBottomKeepsOrMarksTheUnsolvedAges) {
  // Only age 63 is solved; age 62's block comes from the stored slice when
  // there is one, else holds -999, and the link file keeps age 62's stored
  // link (none is written when there was none).
  for (const bool stored : {false, true}) {
    SolutionTestJob t;
    t.options().GridOptions(6) = 2;
    // Without this first solve there is no file to restore, which is the other case tested.
    if (stored) solve_life_cycle_model(t.job, stub_services());
    t.options().ModelOptions(23) = 1;
    t.options().ModelOptions(24) = 63;
    t.options().ModelOptions(25) = 63;
    std::map<int, AgeCallRecord> calls;
    solve_life_cycle_model(t.job, stub_services({0.5, &calls}));
    ASSERT_EQ(calls.size(), 1u);
    // The marker is a whole number, so it is written without decimals like the stub's plain
    // values.
    const std::string age62 = stored ? "62001\n62002\n" : "-999\n-999\n";
    const std::string age62_consumption =
        stored ? real_line("1.25000000000000") + real_line("2.25000000000000") : "-999\n-999\n";
    // Vectors are stored one after the other, so the two kept or marked points of age 62 come
    // before the new point of age 63 in both.
    EXPECT_EQ(t.read("2.dat"), age62 + real_line("63001.5000000000") + age62_consumption +
                                   real_line("1.75000000000000"))
        << stored;
    if (stored)
      EXPECT_EQ(t.read("2a.dat"), real_line("62001.0000000000") + real_line("62002.0000000000"));
    else
      EXPECT_FALSE(fs::exists(t.grids("2a.dat")));
  }
}

// Limited analyses run one after another solve each age from the same link
// as one solve of the whole life course: a call that stops above its slice's
// youngest age leaves the link that the younger slice reads as it was.
TEST(SolveGrids, ChainedLimitedAnalysesMatchOneSliceSolve) {
  const std::vector<std::int64_t> points{2, 1, 2, 2};
  StubAgeSolver solver;
  // Makes each value depend on the sum of the older age's values, so a wrong link spreads to all
  // younger ages. Being a power of two, 0.125 keeps these sums exact, and the results can be
  // compared bit by bit.
  solver.link_weight = 0.125;
  SolutionTestJob whole(points);
  whole.options().GridOptions(19) = 1;  // stream form
  solve_life_cycle_model(whole.job, stub_services(solver));
  const std::vector<double> expected = whole.read_reals("1.uft");

  SolutionTestJob t(points);
  t.options().GridOptions(6) = 2;
  t.options().GridOptions(19) = 1;
  solve_life_cycle_model(t.job, stub_services(solver));
  t.options().ModelOptions(23) = 1;
  // The first call stops above the youngest age of slice 2 and the second starts at the top of
  // slice 1, so the second depends on the link file left by the full solve.
  for (const auto& [upper, lower] : {std::pair{63, 63}, std::pair{61, 60}}) {
    t.options().ModelOptions(24) = upper;
    t.options().ModelOptions(25) = lower;
    solve_life_cycle_model(t.job, stub_services(solver));
  }
  // Vector 1 of slice 1 (ages 60, 61) and of slice 2 (62, 63), then vector 2.
  const std::vector<double> slice1 = t.read_reals("1.uft"), slice2 = t.read_reals("2.uft");
  // Seven points times two vectors give 14 reals; slice 1 holds 3 points and slice 2 holds 4,
  // hence 6 and 8.
  ASSERT_EQ(expected.size(), 14u);
  ASSERT_EQ(slice1.size(), 6u);
  ASSERT_EQ(slice2.size(), 8u);
  const std::vector<double> values(expected.begin(), expected.begin() + 7);
  std::vector<double> chained(slice1.begin(), slice1.begin() + 3);
  chained.insert(chained.end(), slice2.begin(), slice2.begin() + 4);
  EXPECT_EQ(std::memcmp(values.data(), chained.data(), values.size() * sizeof(double)), 0);
  // Entries 0 to 2 of the whole solve belong to ages 60 and 61, so entries 3 and 4 are the two
  // values of age 62, the youngest age of slice 2.
  EXPECT_EQ(t.read_reals("2a.uft"), std::vector<double>(expected.begin() + 3, expected.begin() + 5));
}

TEST(SolveGrids, LimitedAnalysisAcrossSlicesSolvesFromTheUpperDownToTheLowerAge) {
  // 80 ages of one point from 20, four slices of 20: ages 60 to 70 are the
  // indices 51 to 41, all in slice 3, solved in one call whose vectors cover
  // the whole slice (indices 41 to 60).
  SolutionTestJob t(std::vector<std::int64_t>(80, 1), 20);
  t.options().GridOptions(6) = 4;
  solve_life_cycle_model(t.job, stub_services());
  t.options().ModelOptions(23) = 1;
  t.options().ModelOptions(24) = 70;
  t.options().ModelOptions(25) = 60;
  std::map<int, AgeCallRecord> calls;
  solve_life_cycle_model(t.job, stub_services({0.5, &calls}));
  // Ages 60 to 70 make 11 solves; index = age - 19, so they run from 41 to 51.
  ASSERT_EQ(calls.size(), 11u);
  EXPECT_EQ(calls.begin()->first, 41);
  EXPECT_EQ(calls.rbegin()->first, 51);
  // Age 70 takes its link from age 71, restored from the same slice and so without the offset of
  // 0.5.
  EXPECT_EQ(calls[51].link_columns, (std::vector<std::vector<double>>{{71001}}));
  const std::vector<std::string> lines = lines_of(t.read("3.dat"));
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines[0] + "\n", real_line("60001.5000000000"));
  EXPECT_EQ(lines[19], "79001");
}

TEST(SolveGrids, DriverSolvesTheSlicesFromTheOldest) {
  const struct {
    double slices;
    std::vector<std::pair<int, int>> calls;  // (highest, lowest) per slice
  } cases[] = {{3, {{80, 53}, {52, 27}, {26, 1}}},
               {2.6, {{80, 61}, {60, 31}, {30, 1}}},
               {1, {{80, 1}}}};
  for (const auto& c : cases) {
    SolutionTestJob t(std::vector<std::int64_t>(80, 1), 20);
    t.options().GridOptions(6) = c.slices;
    t.job.settings.progress_messages_on = 0;
    std::map<int, AgeCallRecord> calls;
    solve_life_cycle_model(t.job, stub_services({0.0, &calls}));
    EXPECT_EQ(calls.size(), 80u) << c.slices;
    for (const auto& [highest, lowest] : c.calls) {
      // The slice's oldest age starts from the next older slice's youngest.
      const double next = highest == 80 ? 0.0 : 1000.0 * (highest + 20) + 1;
      EXPECT_EQ(calls[highest].link_columns[0][0], next) << c.slices << " " << highest;
      EXPECT_EQ(calls[lowest].link_columns[0][0], 1000.0 * (lowest + 20) + 1) << c.slices;
    }
    // With progress messages off, neither the age lines nor the total may be printed.
    EXPECT_TRUE(t.out.str().empty());
  }
}

TEST(SolveGrids, ProgressLinesPerAgeAndTheTotal) {
  SolutionTestJob t;
  t.options().GridOptions(6) = 2;
  solve_life_cycle_model(t.job, stub_services());
  // Run times differ between runs, so the number and its unit are replaced by a fixed mark before
  // the comparison.
  const std::regex seconds(" +[0-9.E+-]+ (seconds|minutes)\\.$");
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(t.out.str()))
    lines.push_back(std::regex_replace(line, seconds, " <t>"));
  // The preliminaries line comes once although there are two slices, since only the call that
  // starts at the oldest age prints it.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Preliminaries completed in <t>",
                       "completed calculating solution for age  63 in <t>",
                       "completed calculating solution for age  62 in <t>",
                       "completed calculating solution for age  61 in <t>",
                       "completed calculating solution for age  60 in <t>",
                       "completed full grid calculation in <t>",
                   }));
}

TEST(SolveGrids, IntervalTextInSecondsThenMinutes) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{12.35, "  12.35 seconds."},
               {1200.0, "  20.00 minutes."},
               {998.9, "  998.9 seconds."},
               {999.0, "  16.65 minutes."},
               {0.01, " 1.0000E-02 seconds."}};
  for (const auto& c : cases) EXPECT_EQ(interval_text(c.seconds), c.text) << c.seconds;
  // The interval brings its own leading blanks, so the text before it ends without one.
  EXPECT_EQ(format("completed calculating solution for age %3d in", 65) + interval_text(12.35),
            "completed calculating solution for age  65 in  12.35 seconds.");
}

TEST(SolveGrids, SameFilesAtOneAndEightThreads) {
  std::string files[2];
  for (int pass = 0; pass < 2; ++pass) {
    omp_set_num_threads(pass == 0 ? 1 : 8);
    // Uneven point counts over a dynamic loop let the threads finish in varying order; the files
    // must still match byte for byte.
    SolutionTestJob t(std::vector<std::int64_t>{40, 33, 57, 21});
    t.options().GridOptions(6) = 2;
    t.options().GridOptions(19) = 1;
    t.options().EmploymentOptions(1) = 1;
    StubAgeSolver parallel;
    parallel.parallel = true;
    solve_life_cycle_model(t.job, stub_services(parallel));
    files[pass] = t.read("1.uft") + t.read("2.uft") + t.read("2a.uft");
  }
  // Sets a fixed thread count again, so that the 8 threads of the last pass do not carry over to
  // later tests.
  omp_set_num_threads(4);
  EXPECT_EQ(files[0], files[1]);
  // Slice 1 has 40 + 33 = 73 points in 4 vectors, since employment adds two up to age 61. Slice 2
  // has 57 + 21 = 78 points in 2 vectors, and the link file has the 57 values of age 62. Each real
  // takes 8 bytes.
  EXPECT_EQ(files[0].size(), 8u * (4 * 73 + 2 * 78 + 57));
}

TEST(SolveGrids, RowsThatDoNotMatchTheTaskStop) {
  SolutionTestJob t;
  StubAgeSolver wrong;
  // The oldest age has one point, so its rows must end at 1; the stub reports 2 and the run stops
  // at that first age.
  wrong.row_error = 1;
  EXPECT_EQ(fatal_lines([&] { solve_life_cycle_model(t.job, stub_services(wrong)); }),
            std::vector<std::string>{"Error in co-ordinating MPI nodes"});
}

TEST(SolveGrids, ASecondOneSliceSolveNeedsTheFirstReleased) {
  SolutionTestJob t;
  solve_life_cycle_model(t.job, stub_services());
  // The solution of the first solve is still in the job, and the stop comes before new vectors are
  // allocated.
  EXPECT_EQ(fatal_lines([&] { solve_life_cycle_model(t.job, stub_services()); }).at(0),
            "Allocation error in solve_grids 1");
}

// Age 70 lies above the last age of 63. The run must end with a message naming both ages and the
// permitted range, even though the lower age of 61 is valid.
TEST(SolveGrids, LimitedAnalysisOutsideTheLifeCourseStops) {
  SolutionTestJob t;
  t.options().ModelOptions(23) = 1;
  t.options().ModelOptions(24) = 70;
  t.options().ModelOptions(25) = 61;
  EXPECT_EQ(fatal_lines([&] { solve_life_cycle_model(t.job, stub_services()); }),
            std::vector<std::string>{
                "the limited analysis from age 70 down to age 61 (ModelOptions elements 24 and "
                "25) must lie within the ages 60 to 63 of the life course"});
}
