/*
 * Checks tax test 2 at three levels: the case count and residual lookup, the evaluation of case
 * tables held in memory, and whole runs against in-memory workbooks. A recording routine stands in
 * for the calculator and logs the age, year and input vector of each call in a list shared by the
 * tests. TaxTest2Job empties that list on construction, so a job must be built before the calls a
 * test inspects. Refused input is checked through the lines that fatal_lines captures.
 */
#include "experiments/tax_test2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "decisions/budget/tax_interface_test_job.h"
#include "experiments/tax_test_testing.h"
#include "experiments/tax_tests.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"

namespace {

// Only quoted in messages: the tests using it hand over their cases in memory, so no such file has
// to exist.
const std::filesystem::path kWorkbook = "root/analysis_files/tax_test2";

// Ages 20 to 100, series years 1900 to 2100; the residual of period p and year
// column j is p + j / 1000 in the general table and twice that for couples.
struct TaxTest2Job : TaxInterfaceTestJob {
  // Makes the pensionable age constant and gives the residual tables values that identify their
  // own position, so a wrong table, period or year shows up in slot 23.
  TaxTest2Job() {
    OptionRecord& P = options().PolicyParameters;
    P(12) = 20;
    for (int k : {76, 74, 72, 79, 81, 83}) P(k) = 0;  // no pair holds:
    P(84) = 67;                                       // everyone's pensionable age is 67
    for (int table = 1; table <= 2; ++table)
      for (int p = 1; p <= kAges; ++p)
        for (int j = 1; j <= kSeriesYears; ++j)
          job.derived.TaxResidualProfiles(table)(p, j) = table * (p + j / 1000.0);
    job.settings.birth_cohort_count = 1;
    // The list outlives the job. Without this, calls from an earlier test or loop pass would be
    // counted, and building a second job also discards the calls of the first.
    recorded_tax_calls().clear();
  }
  // Five cohorts born 1960, 1968, ..., 1992 (steps that reals hold exactly).
  void several_cohorts() {
    // With these settings a birth year of 1980 falls at position 3.5, midway between the third
    // cohort (1976) and the fourth (1984).
    options().SimulationFrameOptions(11) = 1960;
    options().SimulationFrameOptions(10) = 1992;
    options().SimulationFrameOptions(12) = 5;
    job.settings.birth_cohort_count = 5;
  }
  // Recomputes the table value from an age and a year: age 40 in 2020 is period 21 and column 121,
  // so 21.121 in the general table and 42.242 for couples.
  double residual(int table, int age, int year) const {
    return table * ((age - kFirstAge + 1) + (year - kFirstSeriesYear + 1) / 1000.0);
  }
};

// A two-adult case aged 40 with a distinct value in every column read.
std::vector<double> example_case() {
  // Column k of the sheet is element k - 1 here. The 99s sit in columns 8 and 9, which no input
  // slot takes, so they would stand out if they leaked into the vector.
  return {40, 2, 1, 300, 250, 1, 2, 99, 99, 400, 350, 120, 80, 1000, 3000};
}

// Turns zero-based rows into the one-based table. Each row must hold at least 15 values, since the
// inner loop reads that many without a check.
Array2<double> case_table(const std::vector<std::vector<double>>& rows) {
  Array2<double> cases(static_cast<int>(rows.size()), 15);
  for (std::size_t j = 0; j < rows.size(); ++j)
    for (int k = 1; k <= 15; ++k) cases(j + 1, k) = rows[j][k - 1];
  return cases;
}

// The count stays at 0 because evaluate_tax_test2 takes the number of cases from the table's
// extent.
TaxTest2Header header(double year, double v = 0.03) { return {year, 0.0, v}; }

TEST(TaxTest2CaseCount, UpTo99993CasesSoTheLastRowIsSheetRow99999) {
  EXPECT_EQ(tax_test2_case_count({2020, 99993, 0}, kWorkbook), 99993);
  EXPECT_EQ(tax_test2_case_count({2020, 0, 0}, kWorkbook), 0);
  // A fractional count is rounded, not refused.
  EXPECT_EQ(tax_test2_case_count({2020, 2.5, 0}, kWorkbook), 3);
  std::string prompt;
  EXPECT_EQ(fatal_lines(
                [] {
                  tax_test2_case_count({2020, 99994, 0}, kWorkbook);
                },
                &prompt),
            (std::vector<std::string>{"Not set up to write to reference beyond Excel row 99999",
                                      "Reduce number of rows of input and restart"}));
  EXPECT_EQ(prompt, "press enter to exit");
  // A negative count, a NaN and a number too large for a 32-bit integer must all end with a
  // message naming C3, not with the row limit message of the case above.
  for (const double bad : {-1.0, std::nan(""), 1e12}) {
    const auto lines = fatal_lines([&] { tax_test2_case_count({2020, bad, 0}, kWorkbook); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("cell C3 of sheet \"analysis\" of " + kWorkbook.string()),
              std::string::npos)
        << lines[0];
  }
}

// Slot numbers count from 1 while the recorded vector counts from 0, hence the slot - 1 below.
// Slot 10 is 1000 / (1000 + 3000) = 0.25 and slot 17 is 120 / (120 + 80) = 0.6.
TEST(TaxTest2Inputs, EverySlotOfACase) {
  TaxTest2Job t;
  const TaxTestResults r = evaluate_tax_test2(t.job, header(2020), case_table({example_case()}),
                                              kWorkbook, recording_tax_vars);
  ASSERT_EQ(r.row_count, 1);
  ASSERT_EQ(recorded_tax_calls().size(), 1u);
  const RecordedTaxCall& call = recorded_tax_calls()[0];
  EXPECT_EQ(call.age, 40);
  EXPECT_EQ(call.year, 2020);  // one cohort: born 1980 (element 10), whatever C2 says
  const std::vector<double>& in = call.inputs;
  const struct {
    int slot;
    double value;
  } expected[] = {{1, 300},
                  {2, 250},
                  {3, 400},
                  {4, 350},
                  {5, 1000},
                  {6, 3000},
                  {7, 0.03 * 1000 / 52},
                  {8, 0.03 * 3000 / 52},
                  {9, 1.03},
                  {10, 0.25},
                  {15, 120},
                  {16, 80},
                  {17, 0.6},
                  {18, 1},
                  {19, 2},
                  {20, 1},
                  {22, 2},
                  {23, t.residual(1, 40, 2020)},
                  {24, 67},
                  {34, 1},
                  {36, 1},
                  {83, 300},
                  {84, 250},
                  {87, 1},
                  {98, 1},
                  {109, 1},
                  {110, 1},
                  {111, 1},
                  {112, 1},
                  {113, 1},
                  {114, 1}};
  // One element more than the 119 slots, so that it can be indexed by slot number.
  std::vector<bool> seen(120, false);
  for (const auto& e : expected) {
    EXPECT_DOUBLE_EQ(in[e.slot - 1], e.value) << "slot " << e.slot;
    seen[e.slot] = true;
  }
  // Covers the slots missing from the list above, so a new assignment in fill_case_inputs fails
  // here until it is listed.
  for (int slot = 1; slot <= 119; ++slot)
    if (!seen[slot]) {
      EXPECT_EQ(in[slot - 1], 0.0) << "slot " << slot;  // 86 is not preset
    }
}

TEST(TaxTest2Inputs, EmptyPairsAreSharedEquallyBetweenTheAdults) {
  std::vector<double> two = example_case(), one = example_case();
  // Zeroes both pairs of amounts in both cases, which would otherwise make each share 0 / 0.
  for (int k : {12, 13, 14, 15}) two[k - 1] = one[k - 1] = 0;
  one[1] = 1;
  TaxTest2Job t;
  evaluate_tax_test2(t.job, header(2020), case_table({two, one}), kWorkbook, recording_tax_vars);
  const auto& calls = recorded_tax_calls();
  ASSERT_EQ(calls.size(), 2u);
  // Elements 9 and 16 are slots 10 and 17. Two adults get 1 / 2 each, a single adult gets 1 / 1.
  EXPECT_EQ(calls[0].inputs[9], 0.5);
  EXPECT_EQ(calls[0].inputs[16], 0.5);
  EXPECT_EQ(calls[1].inputs[9], 1.0);
  EXPECT_EQ(calls[1].inputs[16], 1.0);
}

// The first adult's state runs up from 1 to 10 while the second's runs down from 10 to 1, so both
// change with every case. A slot left over from the case before would raise a sum to 2.
TEST(TaxTest2Inputs, ConsecutiveCasesEachPassOneHealthStatePerAdult) {
  std::vector<std::vector<double>> rows;
  for (int h = 1; h <= 10; ++h) {
    std::vector<double> row = example_case();
    row[5] = h;
    row[6] = 11 - h;
    rows.push_back(row);
  }
  TaxTest2Job t;
  evaluate_tax_test2(t.job, header(2020), case_table(rows), kWorkbook, recording_tax_vars);
  const auto& calls = recorded_tax_calls();
  ASSERT_EQ(calls.size(), 10u);
  for (int h = 1; h <= 10; ++h) {
    const std::vector<double>& in = calls[h - 1].inputs;
    double first = 0, second = 0;
    // Sums slots 87 to 96 for the first adult and 97 to 106 for the second, one slot per state.
    for (int s = 1; s <= 10; ++s) first += in[86 + s - 1], second += in[96 + s - 1];
    EXPECT_EQ(first, 1.0) << h;
    EXPECT_EQ(second, 1.0) << h;
    EXPECT_EQ(in[86 + h - 1], 1.0) << h;
    EXPECT_EQ(in[96 + 11 - h - 1], 1.0) << h;
  }
}

TEST(TaxTest2Inputs, HealthStatesBeyondTheInputVectorAreRefusedNamingTheCell) {
  std::vector<double> row = example_case();
  // The second adult's states start after slot 96, so state 24 would land on 96 + 24 = 120, one
  // past the last slot. The bad row is the second case, hence sheet row 8 and column G.
  row[6] = 24;  // slot 120
  TaxTest2Job t;
  const auto lines = fatal_lines([&] {
    evaluate_tax_test2(t.job, header(2020), case_table({example_case(), row}), kWorkbook,
                       recording_tax_vars);
  });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("second adult in cell G8 of sheet \"analysis\""), std::string::npos)
      << lines[0];
}

// The pairs sit on and just below the two thresholds: 1.5 adults and an option of 0.5 still count
// as a couple, 1.4 adults or an option of 0.4 do not.
TEST(TaxTest2Residuals, CouplesTableOnlyForTwoAdultsHeldExplicitly) {
  const struct {
    double adults;
    double adults_explicit;
    int table;
  } cases[] = {{2, 1, 2}, {1.5, 0.5, 2}, {1, 1, 1}, {1.4, 1, 1}, {2, 0, 1}, {2, 0.4, 1}};
  for (const auto& c : cases) {
    // A fresh job for each pass restores the options and empties the call list, so exactly one
    // call is expected.
    TaxTest2Job t;
    t.options().ModelOptions(18) = c.adults_explicit;
    std::vector<double> row = example_case();
    row[1] = c.adults;
    evaluate_tax_test2(t.job, header(2020), case_table({row}), kWorkbook, recording_tax_vars);
    ASSERT_EQ(recorded_tax_calls().size(), 1u);
    EXPECT_DOUBLE_EQ(recorded_tax_calls()[0].inputs[22], t.residual(c.table, 40, 2020))
        << c.adults << " " << c.adults_explicit;
  }
}

// Age 19 gives period 19 - 20 + 1 = 0, and 100.6 gives 81.6, which rounds to 82, one past the
// table. For the years, a case aged 40 born in 2070 lands in 2110 and one born in 1850 in 1890,
// both outside 1900 to 2100.
TEST(TaxTest2Residuals, AgesAndYearsOutsideTheProfilesAreRefused) {
  // The first case is aged 40; the second takes the age of the table.
  const struct {
    double age;
    double birth_year;  // of the one cohort
    int case_index;
    const char* what;
  } cases[] = {{19, 1980, 2, "an age of period 0"},
               {100.6, 1980, 2, "an age of period 82"},
               {40, 2070, 1, "the year 2110"},
               {40, 1850, 1, "the year 1890"}};
  for (const auto& c : cases) {
    TaxTest2Job t;
    // The birth year belongs to the job, not to a case, so a bad one already stops case 1, whereas
    // a bad age stops only case 2.
    t.options().SimulationFrameOptions(10) = c.birth_year;
    std::vector<double> row = example_case();
    row[0] = c.age;
    const auto lines = fatal_lines([&] {
      evaluate_tax_test2(t.job, header(2020), case_table({example_case(), row}), kWorkbook,
                         recording_tax_vars);
    });
    ASSERT_EQ(lines.size(), 2u);
    const std::string where = "case " + std::to_string(c.case_index) + " (row " +
                              std::to_string(6 + c.case_index) + " of sheet \"analysis\"";
    EXPECT_NE(lines[0].find(where), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.what), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1],
              "expected an age from 20 to 100 and a year from 1900 to 2100, the ages "
              "and years of the tax residual profiles");
    // The cases before the refused one have reached the calculator, and the refused one has not.
    EXPECT_EQ(static_cast<int>(recorded_tax_calls().size()), c.case_index - 1);
  }
}

// With one cohort born in 1980 the years are 1980 + 25 = 2005 and 1980 + 70 = 2050; the 1999 of
// the header affects neither.
TEST(TaxTest2Years, OneCohortTakesItsBirthYearWhateverTheHeaderSays) {
  TaxTest2Job t;
  std::vector<double> young = example_case(), old = example_case();
  young[0] = 25;
  old[0] = 70;
  evaluate_tax_test2(t.job, header(1999), case_table({young, old}), kWorkbook, recording_tax_vars);
  const auto& calls = recorded_tax_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].year, 2005);
  EXPECT_EQ(calls[1].year, 2050);
  EXPECT_DOUBLE_EQ(calls[1].inputs[22], t.residual(1, 70, 2050));
}

// The order of the rows matters. The second case moves the running year from 2020 to 2021, and the
// third starts from there: 2021 - 30 gives birth year 1991 and year 2021. Had the year been reset
// for each case, the third would have been placed in 2020.
TEST(TaxTest2Years, SeveralCohortsKeepTheRunningYearAndCarryItOn) {
  TaxTest2Job t;
  t.several_cohorts();
  std::vector<double> a = example_case(), b = example_case(), c = example_case();
  a[0] = 40;
  b[0] = 40.5;  // age 41 and birth year 2020 - 40.5 = 1979.5 -> 1980: year 2021
  c[0] = 30;    // born 2021 - 30
  evaluate_tax_test2(t.job, header(2020), case_table({a, b, c}), kWorkbook, recording_tax_vars);
  const auto& calls = recorded_tax_calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].age, 40);
  EXPECT_EQ(calls[0].year, 2020);
  EXPECT_EQ(calls[1].age, 41);
  EXPECT_EQ(calls[1].year, 2021);
  EXPECT_EQ(calls[2].age, 30);
  EXPECT_EQ(calls[2].year, 2021);
}

TEST(TaxTest2Years, SeveralCohortsWithOneBirthYearAreRefused) {
  TaxTest2Job t;
  t.several_cohorts();
  // Makes the highest birth year equal to the lowest while five cohorts are still asked for.
  t.options().SimulationFrameOptions(10) = 1960;
  const auto lines = fatal_lines([&] {
    evaluate_tax_test2(t.job, header(2020), case_table({example_case()}), kWorkbook,
                       recording_tax_vars);
  });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("SimulationFrameOptions elements 10 and 11"), std::string::npos);
  // The frame is checked ahead of the loop, so not even the first case is calculated.
  EXPECT_TRUE(recorded_tax_calls().empty());
}

TEST(TaxTest2Results, NetIncomeBenefitsTaxesCosts) {
  TaxTest2Job t;
  const TaxTestResults r = evaluate_tax_test2(t.job, header(2020), case_table({example_case()}),
                                              kWorkbook, recording_tax_vars);
  ASSERT_EQ(r.rows.extent(2), 4);
  EXPECT_EQ(r.rows(1, 1), 400 + 120);  // slot 3 + slot 15 from the recording routine
  // The expected sums are written as element numbers, which shows the outputs behind each total: 5
  // to 11 for benefits (56), 12 to 20 for taxes (144) and 2 to 4 for costs (9).
  EXPECT_EQ(r.rows(1, 2), 5 + 6 + 7 + 8 + 9 + 10 + 11);
  EXPECT_EQ(r.rows(1, 3), 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20);
  EXPECT_EQ(r.rows(1, 4), 2 + 3 + 4);
}

// The reads and the write of a run, with the cases in memory.
struct TaxTest2Run : TaxTest2Job {
  TempRoot root;
  MemoryWorkbooks books;
  std::filesystem::path source;

  // Lays out a complete source workbook with the given number of cases and creates the output
  // directory on disk, where the csv file is written.
  explicit TaxTest2Run(int cases = 2) {
    run.root_directory = root.path();
    source = root.path() / "analysis_files" / "tax_test2";
    books.set(source, 2, 3, 2020);
    books.set(source, 3, 3, cases);
    books.set(source, 4, 3, 0.03);
    books.set(source, 1, 1, 7);  // a title cell
    const std::vector<double> row = example_case();
    for (int j = 1; j <= cases; ++j)
      for (int k = 1; k <= 15; ++k) books.set(source, 6 + j, k, row[k - 1] + (k == 10 ? j : 0));
    std::filesystem::create_directories(root.path() / "analysis_files" / "anals");
  }
};

// The exchange is called three times in a fixed order: the header, the case table, then the write.
// The write names the source as its template and a different path to save under, which is what
// keeps the cases in columns 12 to 15 of the source.
TEST(TaxTest2Run, ResultsGoToAFilledCopyAndTheCasesSurvive) {
  TaxTest2Run t;
  run_tax_test2(t.job, t.books.exchange(), recording_tax_vars);
  EXPECT_EQ(t.options().PolicyParameters(11), 1.0);
  ASSERT_EQ(t.books.calls.size(), 3u);
  const RangeCall& head = t.books.calls[0];
  EXPECT_EQ(head.first_rows, std::vector<int>{2});
  EXPECT_EQ(head.first_columns, std::vector<int>{3});
  EXPECT_EQ(head.row_counts, std::vector<int>{3});
  EXPECT_EQ(head.column_counts, std::vector<int>{1});
  const RangeCall& cases = t.books.calls[1];
  EXPECT_EQ(cases.first_rows, std::vector<int>{7});
  EXPECT_EQ(cases.first_columns, std::vector<int>{1});
  EXPECT_EQ(cases.row_counts, std::vector<int>{2});
  EXPECT_EQ(cases.column_counts, std::vector<int>{15});
  const RangeCall& write = t.books.calls[2];
  EXPECT_EQ(write.mode, RangeCall::Mode::kFillTemplate);
  EXPECT_EQ(write.workbook, t.source);
  const std::filesystem::path copy = t.root.path() / "analysis_files" / "anals" / "tax_test2";
  EXPECT_EQ(write.save_as, copy);
  EXPECT_EQ(write.first_rows, std::vector<int>{7});
  EXPECT_EQ(write.first_columns, std::vector<int>{12});
  EXPECT_EQ(write.row_counts, std::vector<int>{2});
  EXPECT_EQ(write.column_counts, std::vector<int>{4});

  // L to O of the copy hold the results; the source keeps its cases.
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(t.books.get(copy, 6 + j, 12), 400 + j + 120);
    EXPECT_EQ(t.books.get(copy, 6 + j, 13), 56);
    EXPECT_EQ(t.books.get(copy, 6 + j, 14), 144);
    EXPECT_EQ(t.books.get(copy, 6 + j, 15), 9);
    // Column 10 lies outside the results range, so finding it in the copy shows that the copy
    // started from the source's cells.
    EXPECT_EQ(t.books.get(copy, 6 + j, 10), 400 + j);
    const std::vector<double> row = example_case();
    for (int k = 12; k <= 15; ++k) EXPECT_EQ(t.books.get(t.source, 6 + j, k), row[k - 1]);
  }
  EXPECT_EQ(t.books.get(copy, 1, 1), 7);

  // A second run reads the same cases and gives the same results.
  const std::vector<double> first = t.books.written[0];
  // Only the log is emptied; the job and the workbooks carry over, so a source changed by the
  // first run would give different results in the second.
  recorded_tax_calls().clear();
  run_tax_test2(t.job, t.books.exchange(), recording_tax_vars);
  EXPECT_EQ(t.books.written[1], first);
}

// Exactly 0.5 is enough to select the csv file. Only the two reads go through the exchange, and
// the net incomes are 401 + 120 and 402 + 120.
TEST(TaxTest2Run, CsvOutputOneLinePerCase) {
  TaxTest2Run t;
  t.options().AnalysisOptions(33) = 0.5;
  run_tax_test2(t.job, t.books.exchange(), recording_tax_vars);
  EXPECT_EQ(t.books.calls.size(), 2u);
  EXPECT_EQ(t.root.read_file("analysis_files/anals/tax_test2.csv"),
            "521,56,144,9\n"
            "522,56,144,9\n");
}

// An empty table is a valid run. Its read still goes out with a row count of 0, and the output
// step is still taken: a third exchange call without the switch, an empty csv file with it.
TEST(TaxTest2Run, NoCasesStillReadsAndWritesNothing) {
  for (const double switch33 : {0.0, 1.0}) {
    TaxTest2Run t(0);
    t.options().AnalysisOptions(33) = switch33;
    run_tax_test2(t.job, t.books.exchange(), recording_tax_vars);
    EXPECT_TRUE(recorded_tax_calls().empty());
    EXPECT_EQ(t.books.calls.size(), switch33 > 0.5 ? 2u : 3u);
    EXPECT_EQ(t.books.calls[1].row_counts, std::vector<int>{0});
    if (switch33 > 0.5) {
      EXPECT_EQ(t.root.read_file("analysis_files/anals/tax_test2.csv"), "");
    }
  }
}

TEST(TaxTest2Run, TooManyCasesStopBeforeTheCaseTableIsRead) {
  TaxTest2Run t(0);
  // Replaces only the count cell. The single exchange call expected below is the header read, so
  // the count is refused before a table of that size is requested.
  t.books.set(t.source, 3, 3, 99994);
  EXPECT_EQ(fatal_lines([&] { run_tax_test2(t.job, t.books.exchange(), recording_tax_vars); }),
            (std::vector<std::string>{"Not set up to write to reference beyond Excel row 99999",
                                      "Reduce number of rows of input and restart"}));
  EXPECT_EQ(t.books.calls.size(), 1u);
  EXPECT_TRUE(recorded_tax_calls().empty());
}

}  // namespace
