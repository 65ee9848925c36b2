/*
 * Checks tax test 1 at three levels: the pensionable-age rule, the input vector built from a case,
 * and the full run from workbook to results. A recording routine takes the calculator's place: it
 * keeps the age, year and inputs of each call and returns outputs recognisable by their numbers,
 * so a misplaced column shows. The direct tests build a sheet in memory, while the run tests put
 * cells into an in-memory workbook and pass its exchange to the harness. The call record outlives
 * a test, so it is cleared before each new job.
 */
#include "experiments/tax_test1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "experiments/tax_test_testing.h"
#include "experiments/tax_tests.h"
#include "numerics/age_year_pension_ages.h"
#include "numerics/csv_table.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"
#include "testing/test_job.h"

namespace {

// The direct tests open no workbook at this path; it only has to reappear in the messages about
// refused cells.
const std::filesystem::path kWorkbook = "root/analysis_files/tax_test1";

// The timetable pairs (year, age) of the six steps and the default age.
void set_timetable(OptionRecord& P) {
  // The first three years are compared as they stand, the last three less one, so (2040, 68) is
  // reached by those aged 68 in 2039.
  P(76) = 2010, P(77) = 65;
  P(74) = 2020, P(75) = 66;
  P(72) = 2030, P(73) = 67;
  P(79) = 2040, P(70) = 68;
  P(81) = 2050, P(80) = 69;
  P(83) = 2060, P(82) = 70;
  P(84) = 71;
}

struct TaxTest1Job : TestJob {
  TaxTest1Job() {
    OptionRecord& P = options().PolicyParameters;
    // Elements 12 and 13 are equal, so a job starts with no further outputs and four result
    // columns.
    P(12) = 20;
    P(13) = 20;
    set_timetable(P);
    job.settings.tax_output_count = 20;
    recorded_tax_calls().clear();
  }
};

// A working-age case (age 40 in 2020, born 1980: pensionable age 70) with a
// distinct value in every cell, both adults in health state 1.
TaxTest1Sheet example_sheet() {
  TaxTest1Sheet sheet;
  const double c[17] = {40, 2020, 2, 300, 250, 1000, 5000, 4, 0.5, 0.25, 11, 12, 13, 14, 15, 1, 1};
  for (int k = 1; k <= 17; ++k) sheet.case_row(k) = c[k - 1];
  // The pattern 1, 2, 0 repeats, so neighbouring columns differ and the 21 values sum to 21;
  // column 21 is 0.
  for (int k = 1; k <= 21; ++k) sheet.detail_row(k) = k % 3;
  // Rows from the third on keep the constructor's 0, so the table ends after two pairs. The 0 in
  // the second pair does not end it, since the pair sums to 200.
  sheet.amounts(1, 1) = 100, sheet.amounts(1, 2) = 50;
  sheet.amounts(2, 1) = 200, sheet.amounts(2, 2) = 0;
  return sheet;
}

// The years 1971 and 1972 straddle a step: 2040 - 1971 - 1 = 68 takes the fourth pair, while 1972
// gives 67 and falls through to the fifth, where 2050 - 1972 - 1 = 77 reaches 69.
TEST(TaxTest1PensionableAge, FirstStepTheCaseHasReachedWins) {
  TestJob t;
  OptionRecord& P = t.options().PolicyParameters;
  set_timetable(P);
  const struct {
    int birth_year;
    double age;
  } cases[] = {
      {1940, 65},              // reached 65 by 2010
      {1950, 66},              // 60 in 2010: not yet; 70 in 2020
      {1960, 67}, {1971, 68},  // the fourth to sixth pairs count from the year before: 68 in 2039
      {1972, 69},              // 67 in 2039; 77 in 2049
      {1989, 70},              // 70 in 2059
      {2000, 71},              // none: the default age
  };
  for (const auto& c : cases)
    EXPECT_EQ(tax_test1_pensionable_age(P, c.birth_year), c.age) << c.birth_year;
}

TEST(TaxTest1PensionableAge, RealsKeptAndTheDefaultEvenAbove99) {
  TestJob t;
  OptionRecord& P = t.options().PolicyParameters;
  set_timetable(P);
  P(77) = 65.4;  // compared as 65, assigned as it stands
  // 2010 - 1945 = 65 is not below 65.4 rounded to 65, so the pair holds; compared unrounded it
  // would fail.
  EXPECT_EQ(tax_test1_pensionable_age(P, 1945), 65.4);
  P(84) = 120;
  EXPECT_EQ(tax_test1_pensionable_age(P, 2000), 120);
  // An age of 999 in a pair that holds stands for no age: the next pair decides.
  P(77) = 999;
  EXPECT_EQ(tax_test1_pensionable_age(P, 1940), 66);
}

// For whole ages below 100 the harness's rule and the cohort rule of the age
// and year decoding agree on every birth year.
TEST(TaxTest1PensionableAge, AgreesWithTheCohortTimetable) {
  TestJob t;
  OptionRecord& P = t.options().PolicyParameters;
  set_timetable(P);
  // The range crosses each step of the timetable: the last birth years for ages 65 to 70 are 1945,
  // 1954, 1963, 1971, 1980 and 1989, and from 1990 on the default of 71 applies.
  for (int b = 1900; b <= 2030; ++b)
    EXPECT_EQ(tax_test1_pensionable_age(P, b),
              pension_schedule_age(P, kStatePensionAgeSchedule, b).age)
        << b;
}

TEST(TaxTest1Inputs, EverySlotFromTheCaseAndTheDetails) {
  const TaxTest1Sheet sheet = example_sheet();
  Vec1<double> in(119);
  in.fill(7.0);  // everything the case does not set must come back 0
  fill_tax_test1_inputs(sheet, 66.5, kWorkbook, in);
  double details = 0;
  for (int k = 1; k <= 21; ++k) details += k % 3;
  const struct {
    int slot;
    double value;
  } expected[] = {{1, 300},
                  {2, 250},
                  {5, 1000},
                  {7, 1000 * 0.04 / 52},
                  {9, 0.04},
                  {10, 1},
                  {18, 1},
                  {19, 2},
                  {20, details},
                  {22, 2},
                  {24, 66.5},
                  {30, 5000},
                  {31, 5000 * 0.04 / 52},
                  {32, 0.5},
                  {33, 0.25},
                  {34, 1},
                  {36, 1},
                  {38, 13},
                  {39, 12},
                  {40, 11},
                  {61, 0},
                  {83, 14},
                  {84, 15},
                  {86, -999},
                  {87, 1},
                  {97, 1},
                  {109, 1},
                  {110, 1},
                  {111, 1},
                  {112, 1},
                  {113, 1},
                  {114, 1}};
  // One entry more than there are slots, so a slot number indexes it directly. Slots left
  // unmarked, among them 3, 4, 15 and 16, must be 0 at the end.
  std::vector<bool> seen(120, false);
  for (const auto& e : expected) {
    EXPECT_DOUBLE_EQ(in(e.slot), e.value) << "slot " << e.slot;
    seen[e.slot] = true;
  }
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(in(40 + k), k % 3) << "slot " << 40 + k;
    seen[40 + k] = true;
  }
  for (int slot = 1; slot <= 119; ++slot)
    if (!seen[slot]) {
      EXPECT_EQ(in(slot), 0.0) << "slot " << slot;
    }
}

// State s goes to slot 86 + s for the first adult and 96 + s for the second, rounded with halves
// away from zero: 3.4 gives slot 89 and 2.5 gives slot 99.
TEST(TaxTest1Inputs, HealthStatesSetOneSlotPerAdult) {
  const struct {
    double h1, h2;
    int first_slot, second_slot;
    double slot86;
  } cases[] = {
      {1, 1, 87, 97, -999},
      {10, 10, 96, 106, -999},
      {3.4, 2.5, 89, 99, -999},
      {0, 4, 86, 100, 1},  // a first-adult state of 0 overwrites the preset of slot 86
  };
  for (const auto& c : cases) {
    TaxTest1Sheet sheet = example_sheet();
    sheet.case_row(16) = c.h1;
    sheet.case_row(17) = c.h2;
    Vec1<double> in(119);
    fill_tax_test1_inputs(sheet, 66, kWorkbook, in);
    EXPECT_EQ(in(86), c.slot86);
    int ones = 0;
    // Counting over the twenty slots of both adults catches a stray flag. With a first state of 0
    // the flag is in slot 86, outside this range, so one is left.
    for (int slot = 87; slot <= 106; ++slot) ones += in(slot) == 1.0;
    EXPECT_EQ(ones, c.h1 == 0 ? 1 : 2) << c.h1;
    EXPECT_EQ(in(c.first_slot), 1.0) << c.h1;
    EXPECT_EQ(in(c.second_slot), 1.0) << c.h2;
  }
}

// The refused numbers fall just outside slots 1 to 119: 86 + 34 and 96 + 24 are 120, 86 - 86 and
// 96 - 96 are 0. NaN selects no slot. Columns 16 and 17 of row 5 are the cells P5 and Q5.
TEST(TaxTest1Inputs, HealthStatesBeyondTheInputVectorAreRefused) {
  const struct {
    double h1, h2;
    const char* cell;
  } cases[] = {
      {34, 1, "P5"}, {-86, 1, "P5"}, {1, 24, "Q5"}, {1, -96, "Q5"}, {std::nan(""), 1, "P5"}};
  for (const auto& c : cases) {
    TaxTest1Sheet sheet = example_sheet();
    sheet.case_row(16) = c.h1;
    sheet.case_row(17) = c.h2;
    Vec1<double> in(119);
    const auto lines = fatal_lines([&] { fill_tax_test1_inputs(sheet, 66, kWorkbook, in); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("tax test 1: the health state of the"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::string("cell ") + c.cell + " of sheet \"analysis\" of " +
                            kWorkbook.string()),
              std::string::npos)
        << lines[0];
  }
  // The last states that stay inside the vector pass on to the calculator.
  TaxTest1Sheet sheet = example_sheet();
  sheet.case_row(16) = 33;
  sheet.case_row(17) = -95;
  Vec1<double> in(119);
  fill_tax_test1_inputs(sheet, 66, kWorkbook, in);
  // 96 - 95 is slot 1, where the flag replaces the 300 of the case. The other state selects 86 +
  // 33 = 119, which the closing zeros of the fill clear again, so only slot 1 is checked.
  EXPECT_EQ(in(1), 1.0);
}

// The tolerance is 1e-5: the pair (0, 2e-5) still runs and (0, 9e-6) ends the table. The number of
// calculator calls must match the row count, so the ending pair is not evaluated either.
TEST(TaxTest1Amounts, TheTableEndsAtTheFirstPairAfterTheFirstSummingBelowATolerance) {
  const struct {
    std::vector<std::pair<double, double>> pairs;
    int rows;
  } cases[] = {
      {{}, 1},                             // the first pair always runs, even blank
      {{{0, 0}, {100, 0}}, 2},             // a blank first pair does not end it
      {{{100, 0}, {0, 0}, {5, 5}}, 1},     // later rows are not read
      {{{100, 0}, {-3, 3}, {50, 50}}, 1},  // a pair summing to 0 ends it too
      {{{100, 0}, {0, 2e-5}, {0, 9e-6}}, 2},
  };
  TaxTest1Job t;
  for (const auto& c : cases) {
    TaxTest1Sheet sheet = example_sheet();
    // Removes the example's own two pairs, which would otherwise lengthen the shorter cases.
    sheet.amounts.fill(0.0);
    for (std::size_t l = 0; l < c.pairs.size(); ++l) {
      sheet.amounts(l + 1, 1) = c.pairs[l].first;
      sheet.amounts(l + 1, 2) = c.pairs[l].second;
    }
    recorded_tax_calls().clear();
    const TaxTestResults r = evaluate_tax_test1(t.job, sheet, kWorkbook, recording_tax_vars);
    EXPECT_EQ(r.row_count, c.rows);
    EXPECT_EQ(static_cast<int>(recorded_tax_calls().size()), c.rows);
    // The result array has 5000 rows whatever the table holds, so the row after the last evaluated
    // one can be read and still has its NaN.
    EXPECT_TRUE(std::isnan(r.rows(c.rows + 1, 1)));  // never written
  }
  // No ending row: every row of the table.
  TaxTest1Sheet sheet = example_sheet();
  sheet.amounts.fill(1.0);
  const TaxTestResults r = evaluate_tax_test1(t.job, sheet, kWorkbook, recording_tax_vars);
  EXPECT_EQ(r.row_count, 5000);
  EXPECT_EQ(r.rows(5000, 1), 1.0);
}

TEST(TaxTest1Amounts, EarningsBelowThePensionableAgeAndPensionsFromIt) {
  // No pair of the timetable holds, so the pensionable age is element 84.
  const struct {
    double pension_age;
    bool pension_slots;
  } cases[] = {{40, true}, {40.4, true}, {40.5, false}, {41, false}, {39, true}, {120, false}};
  for (const auto& c : cases) {
    TaxTest1Job t;
    OptionRecord& P = t.options().PolicyParameters;
    // A year of 0 gives 0 - 1980, far below an age of 0 or more, so each pair fails and element 84
    // decides.
    for (int year : {76, 74, 72, 79, 81, 83}) P(year) = 0;
    P(84) = c.pension_age;
    const TaxTestResults r =
        evaluate_tax_test1(t.job, example_sheet(), kWorkbook, recording_tax_vars);
    ASSERT_EQ(r.row_count, 2);
    const auto& calls = recorded_tax_calls();
    ASSERT_EQ(calls.size(), 2u);
    const double x1[2] = {100, 200}, x2[2] = {50, 0};
    for (int l = 0; l < 2; ++l) {
      // The recorded vector counts from 0, so in[2] is slot 3 and in[14] is slot 15.
      const std::vector<double>& in = calls[l].inputs;
      EXPECT_EQ(calls[l].age, 40);
      EXPECT_EQ(calls[l].year, 2020);
      EXPECT_EQ(in[23], c.pension_age);  // slot 24, the age as it stands
      EXPECT_EQ(in[2], c.pension_slots ? 0 : x1[l]) << c.pension_age;
      EXPECT_EQ(in[3], c.pension_slots ? 0 : x2[l]) << c.pension_age;
      EXPECT_EQ(in[14], c.pension_slots ? x1[l] : 0) << c.pension_age;
      EXPECT_EQ(in[15], c.pension_slots ? x2[l] : 0) << c.pension_age;
    }
  }
}

TEST(TaxTest1Results, FourSumsThenTheFurtherOutputs) {
  TaxTest1Job t;
  TaxTestResults r = evaluate_tax_test1(t.job, example_sheet(), kWorkbook, recording_tax_vars);
  ASSERT_EQ(r.rows.extent(2), 4);  // NT = 0
  // The recording routine returns the first amount as output 1 and k as output k from 2 to 20, so
  // benefits are 56 and taxes 144 whatever the pair.
  const double first[4] = {100, 100 - (2 + 3 + 4), 5 + 6 + 7 + 8 + 9 + 10 + 11,
                           12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20};
  for (int col = 1; col <= 4; ++col) EXPECT_EQ(r.rows(1, col), first[col - 1]) << col;
  EXPECT_EQ(r.rows(2, 1), 200);

  // Element 12 stays at 20, so two further outputs are asked for; the output count has to rise
  // with element 13 or the evaluation stops.
  t.options().PolicyParameters(13) = 22;
  t.job.settings.tax_output_count = 22;
  r = evaluate_tax_test1(t.job, example_sheet(), kWorkbook, recording_tax_vars);
  ASSERT_EQ(r.rows.extent(2), 6);
  EXPECT_EQ(r.rows(1, 5), 121);
  EXPECT_EQ(r.rows(1, 6), 122);
}

// The cases ask for 2 outputs with none held, for -2, and for 3 with 2 held. Only the last holds
// outputs beyond 20, which adds a second choice to the advice.
TEST(TaxTest1Results, FurtherOutputsTheOutputVectorCannotHoldAreRefused) {
  const struct {
    double element12, element13;
    int output_count;
    const char* what_to_set;
  } cases[] = {
      {20, 22, 20, "set element 12 (job_table.csv column 26, row 13) to 22, as element 13, for none"},
      {22, 20, 20, "set element 12 (job_table.csv column 26, row 13) to 20, as element 13, for none"},
      {19, 22, 22,
       "set element 12 (job_table.csv column 26, row 13) to 22, as element 13, for none, or to 20 "
       "for the 2 beyond the standard 20"}};
  for (const auto& c : cases) {
    TaxTest1Job t;
    t.options().PolicyParameters(12) = c.element12;
    t.options().PolicyParameters(13) = c.element13;
    t.job.settings.tax_output_count = c.output_count;
    const auto lines = fatal_lines(
        [&] { evaluate_tax_test1(t.job, example_sheet(), kWorkbook, recording_tax_vars); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("PolicyParameters element 13"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2], c.what_to_set);
    // The count is checked before the amount loop, so the calculator has not been called.
    EXPECT_TRUE(recorded_tax_calls().empty());
  }
}

// The read of the three ranges, the write of the filled copy, and the CSV file.
struct TaxTest1Run : TaxTest1Job {
  TempRoot root;
  MemoryWorkbooks books;
  std::filesystem::path source;

  TaxTest1Run() {
    run.root_directory = root.path();
    source = root.path() / "analysis_files" / "tax_test1";
    const TaxTest1Sheet sheet = example_sheet();
    for (int k = 1; k <= 17; ++k) books.set(source, 5, k, sheet.case_row(k));
    for (int k = 1; k <= 21; ++k) books.set(source, 9, k, sheet.detail_row(k));
    // Row 16 leaves its second amount blank and row 18 is wholly blank, so three pairs are
    // evaluated. The decimals of 300.123456 tell the shortened CSV text from the full value in the
    // workbook.
    books.set(source, 15, 1, 100), books.set(source, 15, 2, 50);
    books.set(source, 16, 1, 200);
    books.set(source, 17, 1, 300.123456), books.set(source, 17, 2, 1);
    books.set(source, 5015, 1, 9);  // beyond the table: never read
    books.set(source, 1, 1, 42);    // a title cell of the template
  }
};

TEST(TaxTest1Run, ReadsTheThreeRangesInOneCall) {
  TaxTest1Run t;
  // The CSV road leaves the read as the only workbook call; its folder has to exist before the
  // run.
  t.options().AnalysisOptions(33) = 1;
  std::filesystem::create_directories(t.root.path() / "analysis_files" / "anals");
  run_tax_test1(t.job, t.books.exchange(), recording_tax_vars);
  ASSERT_EQ(t.books.calls.size(), 1u);
  const RangeCall& read = t.books.calls[0];
  EXPECT_EQ(read.workbook, t.source);
  EXPECT_EQ(read.mode, RangeCall::Mode::kRead);
  EXPECT_EQ(read.sheet_names, std::vector<std::string>(3, "analysis"));
  EXPECT_EQ(read.first_rows, (std::vector<int>{5, 9, 15}));
  EXPECT_EQ(read.first_columns, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(read.row_counts, (std::vector<int>{1, 1, 5000}));
  EXPECT_EQ(read.column_counts, (std::vector<int>{17, 21, 3}));  // the amounts and column C
  EXPECT_EQ(read.data_rows, 5000);
  EXPECT_EQ(read.data_columns, 21);
  EXPECT_EQ(t.options().PolicyParameters(11), 1.0);
}

// A third amount typed in an amount row stands where a result is written:
// it stops the run, naming the cell, rather than being overwritten unread.
// Beyond the table's end the column is not looked at.
TEST(TaxTest1Run, AThirdAmountInAnAmountRowStops) {
  // Row 16 is the second pair. Row 5015 lies just below the last row read, 15 + 5000 - 1 = 5014,
  // so its 750 cannot reach the check and the run completes.
  for (const int row : {16, 5015}) {
    TaxTest1Run t;
    t.books.set(t.source, row, 3, 750);
    if (row == 5015) {
      EXPECT_NO_THROW(run_tax_test1(t.job, t.books.exchange(), recording_tax_vars));
      continue;
    }
    const auto lines =
        fatal_lines([&] { run_tax_test1(t.job, t.books.exchange(), recording_tax_vars); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("row 16 of sheet \"analysis\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("holds 750 in column 3"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "expected two amounts in an amount row (columns 1 and 2) and nothing "
                        "beyond them");
  }
}

TEST(TaxTest1Run, CsvOutputHoldsOneLinePerEvaluatedPair) {
  // 0.5 is the lowest value that selects the CSV file.
  for (const double switch33 : {0.5, 1.0}) {
    TaxTest1Run t;
    t.options().AnalysisOptions(33) = switch33;
    std::filesystem::create_directories(t.root.path() / "analysis_files" / "anals");
    run_tax_test1(t.job, t.books.exchange(), recording_tax_vars);
    EXPECT_EQ(t.books.calls.size(), 1u);  // no workbook written
    EXPECT_EQ(t.root.read_file("analysis_files/anals/tax_test1.csv"),
              "100,91,56,144\n"
              "200,191,56,144\n"
              "300.12,291.12,56,144\n");
  }
}

TEST(TaxTest1Run, WorkbookOutputFillsACopyFromC15) {
  TaxTest1Run t;
  run_tax_test1(t.job, t.books.exchange(), recording_tax_vars);
  ASSERT_EQ(t.books.calls.size(), 2u);
  // The first call is the read. The write covers rows 15 to 17 and columns 3 to 6, four results
  // for each of the three pairs.
  const RangeCall& write = t.books.calls[1];
  EXPECT_EQ(write.mode, RangeCall::Mode::kFillTemplate);
  EXPECT_EQ(write.workbook, t.source);
  EXPECT_EQ(write.save_as, t.root.path() / "analysis_files" / "anals" / "tax_test1");
  EXPECT_EQ(write.first_rows, std::vector<int>{15});
  EXPECT_EQ(write.first_columns, std::vector<int>{3});
  EXPECT_EQ(write.row_counts, std::vector<int>{3});
  EXPECT_EQ(write.column_counts, std::vector<int>{4});
  const std::filesystem::path copy = write.save_as;
  EXPECT_EQ(t.books.get(copy, 15, 3), 100);
  EXPECT_EQ(t.books.get(copy, 17, 3), 300.123456);
  EXPECT_EQ(t.books.get(copy, 17, 4), 300.123456 - 9);
  EXPECT_EQ(t.books.get(copy, 16, 6), 144);
  EXPECT_EQ(t.books.get(copy, 18, 3), 0);    // rows after the last evaluated one
  EXPECT_EQ(t.books.get(copy, 15, 1), 100);  // the template's cells stay
  EXPECT_EQ(t.books.get(copy, 1, 1), 42);
  EXPECT_EQ(t.books.get(t.source, 15, 3), 0);  // the source is not written
}

// The anals folder is not created here, unlike in the other CSV tests, so the run gets through the
// read and the evaluation and stops at the write.
TEST(TaxTest1Run, MissingResultsFolderStopsInTheCsvWriter) {
  TaxTest1Run t;
  t.options().AnalysisOptions(33) = 1;
  const auto lines =
      fatal_lines([&] { run_tax_test1(t.job, t.books.exchange(), recording_tax_vars); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "error writing CSV file");
}

}  // namespace
