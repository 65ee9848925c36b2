/*
 * Checks the load steps against numbers worked out by hand: the calendar frame, the per-age lower
 * bound of resources and the pension axes. LoadStepsJob holds a small job in memory and AxesJob
 * adds the pension settings to it. A test changes a few option elements, runs one step and reads
 * the results back from the same job, because some steps write over their own inputs. Where the
 * lower bound needs tax calls a counting stub answers them, except in two tests that go through
 * the real interface. Bad input runs inside fatal_lines, which returns the lines of the stop.
 */
#include "jobs/year_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "decisions/budget/tax_interface_test_job.h"
#include "jobs/load_job.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"

namespace {

// A tax calculation that leaves every unit with the same net income.
constexpr double kNetIncome = 40.0;
// Shared by the tests and not reset by the stub, so a test that checks the count sets it to 0
// first.
int stub_calls = 0;
// Has the parameter list of TaxVarsRoutine, so it can be passed in place of the taxes library.
// With the same income for every age and cohort, the expected bounds reduce to a sum that can be
// done by hand.
void constant_net_income(const int*, const int*, const int*, const double* inputs, const int*,
                         const double*, const int*, const double*, double* outputs, const int*) {
  ++stub_calls;
  EXPECT_EQ(inputs[18], 1.0);  // one adult
  outputs[0] = kNetIncome;
}

// Baseline: lower bound on, first zero row 6, factor 1.5 per age and two cohorts. Tests override
// single elements after construction.
struct LoadStepsJob : TaxInterfaceTestJob {
  LoadStepsJob() {
    JobOptions& o = options();
    o.ModelOptions(22) = 25.0;  // zero lower bound from age 25 (index 6)
    o.ModelOptions(14) = 1.0;
    o.ModelOptions(21) = 1.5;
    // The cohort count is held twice. cohort_birth_year picks its branch by birth_cohort_count but
    // divides by this element less 1, so both must be 2 here.
    o.SimulationFrameOptions(12) = 2.0;
    job.settings.birth_cohort_count = 2;
    job.settings.tax_schedule_rows = kTaxScheduleRows;
    o.TaxScheduleTable.resize(kTaxScheduleRows, 3);
    // 77 is a filler that no expected result equals, so a row the derivation failed to write shows
    // up.
    for (int age_idx = 1; age_idx <= kAges; ++age_idx) o.schedules.column11(age_idx) = 77.0;
  }
  double bound(int age_idx) { return options().schedules.column11(age_idx); }
};

}  // namespace

// The file gives the years 2001 to 2040 and the job starts in 2015, so history is 2015 - 2001 = 14
// years, projection is 2040 - 2015 + 1 = 26 with the start year included, and together they make
// the 40 years held.
TEST(YearFrame, ReadsTheReferencePopulationBounds) {
  TempRoot root;
  root.write_file("base/popn_reference.dat", "1\n5000\n2001\n2040\n2015\n2030\n");
  LoadStepsJob t;
  t.job.settings.base_files_directory = root.path() / "base";
  t.options().ModelOptions(30) = 1.0;
  t.options().SimulationFrameOptions(3) = 2015.0;
  read_year_frame(t.job);
  EXPECT_EQ(t.job.settings.population_size, 5000);
  EXPECT_EQ(t.job.settings.reference_year, 2015);
  EXPECT_EQ(t.job.settings.evolving_cross_section_year, 2030);
  EXPECT_EQ(t.job.population.history_years, 14);
  EXPECT_EQ(t.job.population.projection_years, 26);
  EXPECT_EQ(t.job.population.years_held, 40);
  // Blank lines between the values are passed over.
  root.write_file("base/popn_reference.dat", "\n1\n\n5000\n  \n2001\n2040\r\n\r\n2015\n2030\n");
  // Cleared so that the value left by the first read cannot satisfy the check below.
  t.job.settings.population_size = 0;
  read_year_frame(t.job);
  EXPECT_EQ(t.job.settings.population_size, 5000);
  EXPECT_EQ(t.job.settings.evolving_cross_section_year, 2030);
  EXPECT_EQ(t.job.population.years_held, 40);

  const struct {
    const char* text;
  } bad[] = {{"1\n5000\n2001\n2040\n2015\n"},
             {"1\n5000\nyear\n2040\n2015\n2030\n"},
             {"1\n5000\n2001.5\n2040\n2015\n2030\n"}};
  // The three bad texts are one value short, hold a word where a year belongs, and hold a
  // fractional year. All must stop with the same first line.
  for (const auto& c : bad) {
    root.write_file("base/popn_reference.dat", c.text);
    const std::vector<std::string> lines = fatal_lines([&] { read_year_frame(t.job); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "problem loading in data for reference population bounds");
    // rfind with position 0 matches only at the start of the string, so this is a prefix test. The
    // rest of the line differs from case to case and is left open.
    EXPECT_EQ(lines[1].rfind("file \"" + (root.path() / "base" / "popn_reference.dat").string() +
                                 "\", ",
                             0),
              0u)
        << lines[1];
  }
  t.job.settings.base_files_directory = root.path() / "missing";
  EXPECT_EQ(fatal_lines([&] { read_year_frame(t.job); }),
            (std::vector<std::string>{
                "unable to open file that records reference population bounds",
                "file \"" + (root.path() / "missing" / "popn_reference.dat").string() + "\"",
                "the system reports: No such file or directory"}));

  // Line 5 is the price year of the saved values: the frame of the
  // projection follows the job's first simulated year, which the saved
  // years must hold.
  root.write_file("base/popn_reference.dat", "1\n5000\n2001\n2040\n2010\n2030\n");
  t.job.settings.base_files_directory = root.path() / "base";
  read_year_frame(t.job);
  EXPECT_EQ(t.job.settings.reference_year, 2015);
  EXPECT_EQ(t.job.population.history_years, 14);
  EXPECT_EQ(t.job.population.projection_years, 26);
  EXPECT_EQ(t.job.population.years_held, 40);
  // One year outside the saved range on either side: 2000 is before 2001 and 2041 is after 2040.
  for (double year : {2000.0, 2041.0}) {
    t.options().SimulationFrameOptions(3) = year;
    const std::vector<std::string> lines = fatal_lines([&] { read_year_frame(t.job); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("holds the years 2001 to 2040,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("element 3 asks to project from " + std::to_string(int(year))),
              std::string::npos)
        << lines[1];
  }
  // Both end years are accepted. Starting in 2001 gives 0 + 40 years and starting in 2040 gives 39
  // + 1, so the sum stays 40.
  for (double year : {2001.0, 2040.0}) {
    t.options().SimulationFrameOptions(3) = year;
    read_year_frame(t.job);
    EXPECT_EQ(t.job.population.history_years + t.job.population.projection_years, 40);
  }

  // With element 30 off the frame comes from the options alone. The year counts are rounded to the
  // nearest whole number: 30.4 gives 30 and 9.5 gives 10.
  t.options().ModelOptions(30) = 0.0;
  t.options().SimulationFrameOptions(3) = 2019.0;
  t.options().SimulationFrameOptions(4) = 30.4;
  t.options().SimulationFrameOptions(5) = 9.5;
  read_year_frame(t.job);
  EXPECT_EQ(t.job.settings.reference_year, 2019);
  EXPECT_EQ(t.job.population.projection_years, 30);
  EXPECT_EQ(t.job.population.history_years, 10);
}

// A job that will simulate and save its population has the saved header's
// years checked when it loads: SimulationFrameOptions element 4 below 1 gives
// a header of fewer years than the one projected year the store holds.
TEST(YearFrame, ASavedHeaderThatCannotDescribeTheYearsStopsTheLoad) {
  // Both 0.0 and 0.4 round to no projected year. With 3 history years the store still holds 2016
  // to 2019, which is 4 years, so the load stops, but only when the job both saves and simulates.
  const struct {
    double periods_forward;
    int save, simulate;
    bool stops;
  } cases[] = {
      {0.0, 1, 1, true}, {0.4, 1, 1, true}, {1.0, 1, 1, false},
      {0.0, 0, 1, false}, {0.0, 1, 0, false},
  };
  for (const auto& c : cases) {
    LoadStepsJob t;
    t.options().SimulationFrameOptions(3) = 2019.0;
    t.options().SimulationFrameOptions(4) = c.periods_forward;
    t.options().SimulationFrameOptions(5) = 3.0;
    t.options().ModelOptions(29) = c.simulate;
    t.job.settings.save_output_flag = c.save;
    SCOPED_TRACE(c.periods_forward);
    if (c.stops) {
      const std::vector<std::string> lines = fatal_lines([&] { read_year_frame(t.job); });
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_NE(lines[0].find("cannot save the population: SimulationFrameOptions elements 3"),
                std::string::npos)
          << lines[0];
      EXPECT_NE(lines[1].find("but the population holds the 4 years 2016 to 2019"),
                std::string::npos)
          << lines[1];
    } else {
      read_year_frame(t.job);
      EXPECT_EQ(t.job.population.history_years, 3);
    }
  }
}

// A row is the next row less the net income, times 1.5. From the zero in row 6, row 5 is (0 - 40)
// * 1.5 = -60, row 4 is (-60 - 40) * 1.5 = -150, and so on down to -791.25 in row 1.
TEST(LowerBoundOfResources, ConstantNetIncomeFormsAGeometricSeries) {
  LoadStepsJob t;
  t.options().GridOptions(4) = 10.0;
  stub_calls = 0;
  derive_lower_bound_of_resources(t.job, constant_net_income);
  EXPECT_EQ(stub_calls, 5 * 2);  // ages 24 down to 20, two cohorts each
  for (int age_idx = 6; age_idx <= LoadStepsJob::kAges; ++age_idx) EXPECT_EQ(t.bound(age_idx), 0.0);
  // Row 6 - j = -N (r + r^2 + ... + r^j).
  double series = 0.0;
  for (int j = 1; j <= 5; ++j) {
    series += std::pow(1.5, j);
    EXPECT_NEAR(t.bound(6 - j), -kNetIncome * series, 1e-9) << j;
  }
  // The wealth bound is widened to the size of the lowest row plus 5: 791.25 + 5 = 796.25 in place
  // of 10.
  EXPECT_NEAR(t.options().GridOptions(4), kNetIncome * series + 5.0, 1e-9);

  // Without cohorts there is no net income to use. The expected row 5 has 900000 in its place,
  // which gives -1350000.
  t.job.settings.birth_cohort_count = 0;
  derive_lower_bound_of_resources(t.job, constant_net_income);
  EXPECT_DOUBLE_EQ(t.bound(5), (0.0 - 900000.0) * 1.5);
}

// The runs start at the age index before the first zero row, both rounded to
// the nearest: with element 22 at 25.5 the first zero row is 7 (6.5 rounds up)
// and the runs start at row 6 (5.5 rounds up), which reads the zero row 7.
TEST(LowerBoundOfResources, RunsStartAtTheRoundedAgeBeforeTheFirstZero) {
  const struct {
    double mo22;
    int first_zero, calls;
  } cases[] = {{25.0, 6, 10}, {25.4, 6, 10}, {25.5, 7, 12}, {25.6, 7, 12}};
  // Two cohorts per row: 5 rows below row 6 make 10 calls, 6 rows below row 7 make 12.
  for (const auto& c : cases) {
    LoadStepsJob t;
    t.options().ModelOptions(22) = c.mo22;
    stub_calls = 0;
    derive_lower_bound_of_resources(t.job, constant_net_income);
    EXPECT_EQ(stub_calls, c.calls) << c.mo22;
    EXPECT_EQ(t.bound(c.first_zero), 0.0) << c.mo22;
    EXPECT_NEAR(t.bound(c.first_zero - 1), -kNetIncome * 1.5, 1e-9) << c.mo22;
  }
}

// Element 14 switches the lower bound on, and element 15 then keeps the rows already in the job. A
// row of -12.3 asks for a wealth bound of 12.3 + 5 = 17.3, which replaces 10 but not 20. With the
// bound off the rows are 0 and ask for 5, which replaces -3 but not 10.
TEST(LowerBoundOfResources, WorkbookRowsZeroRowsAndTheWealthBound) {
  const struct {
    double mo14, mo15, row3, grid4_before, grid4_after, row3_after;
  } cases[] = {
      {1.0, 1.0, -12.3, 10.0, 17.3, -12.3},  // workbook rows kept and widened to
      {1.0, 1.0, -12.3, 20.0, 20.0, -12.3},
      {0.05, 0.0, -12.3, 10.0, 10.0, 0.0},  // every row 0
      {0.05, 0.0, -12.3, -3.0, 5.0, 0.0},
  };
  for (const auto& c : cases) {
    LoadStepsJob t;
    t.options().ModelOptions(14) = c.mo14;
    t.options().ModelOptions(15) = c.mo15;
    t.options().schedules.column11(3) = c.row3;
    t.options().GridOptions(4) = c.grid4_before;
    derive_lower_bound_of_resources(t.job, constant_net_income);
    EXPECT_NEAR(t.options().GridOptions(4), c.grid4_after, 1e-12);
    EXPECT_EQ(t.bound(3), c.row3_after);
    // Rows from the first zero age on are cleared even when the earlier ones are kept, so the
    // filler 77 must be gone.
    EXPECT_EQ(t.bound(6), 0.0);
  }
  LoadStepsJob t;
  t.options().ModelOptions(14) = 0.0;
  // Age 0 lies outside the model ages, so this would stop the load if the age were checked with
  // the bound switched off.
  t.options().ModelOptions(22) = 0.0;  // no lower bound: the age is not read
  derive_lower_bound_of_resources(t.job, constant_net_income);
  EXPECT_EQ(t.bound(1), 0.0);
  t.options().ModelOptions(14) = 1.0;
  t.options().ModelOptions(22) = 150.0;
  const auto lines =
      fatal_lines([&] { derive_lower_bound_of_resources(t.job, constant_net_income); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "expected an age from ModelOptions element 6 (20) to element 7 (100)");
}

// Leaves out the routine argument, so its null default sends the calls through the tax interface.
// The amounts are not pinned down, only that rows 1 to 5 come out finite.
TEST(LowerBoundOfResources, RunsThroughTheTaxInterfaceWithoutAStub) {
  LoadStepsJob t;
  t.options().PolicyParameters(8) = 3.0;  // Irish rules, all parameters 0
  derive_lower_bound_of_resources(t.job);
  for (int age_idx = 1; age_idx <= 5; ++age_idx) EXPECT_TRUE(std::isfinite(t.bound(age_idx)));
}

namespace {

// A log-spaced axis 2 of 21 points, 14 of them up to the bound of 300. GridOptions element 16
// receives the shift.
struct AxesJob : LoadStepsJob {
  AxesJob() {
    JobOptions& o = options();
    o.PensionOptions(17) = 1.0;
    o.ModelOptions(11) = 1.0;  // axis 2
    o.PensionOptions(40) = 300.0;
    o.PensionOptions(41) = 500.0;
    o.StatePensionOptions(23) = 21.0;
    o.GridOptions(14) = 1.0;
    o.GridOptions(15) = 14.0;
  }
};

}  // namespace

// Point 14 of 21 lies 13/20 of the way along the axis in logs. The shift x must make that place
// equal 300 while the axis ends at 600, twice the bound. Axis 3 takes over the end and the point
// count of axis 2, so its own 500 becomes 600.
TEST(PensionAxes, LogAxisShiftPutsPointMAtTheBound) {
  AxesJob t;
  derive_pension_axes(t.job, 0, 0);
  const JobOptions& o = t.options();
  const double v = 300.0, n = 21.0, m = 14.0, x = o.GridOptions(16);
  EXPECT_GT(x, 0.0);
  EXPECT_NEAR(std::log(x + v),
              std::log(x) + (m - 1.0) / (n - 1.0) * (std::log(x + 2 * v) - std::log(x)), 1e-6);
  EXPECT_EQ(o.PensionOptions(40), 600.0);
  EXPECT_EQ(o.PensionOptions(41), 600.0);
  EXPECT_EQ(o.StatePensionOptions(24), 21.0);
}

// The share (m - 1) / (n - 1) must lie strictly between 0.5 and 1, the limits of log((x + v) / x)
// / log((x + 2v) / x) for very large and very small x. For n = 21, m = 8 gives 7/20 and is raised
// to 12, or 11/20. For n = 3 no m fits, so the axis grows to 4 points with m = 3, or 2/3.
TEST(PensionAxes, PointsWithinTheBoundAndOddCounts) {
  const struct {
    double n, m, n_after, m_after;
  } log_cases[] = {{21.0, 8.0, 21.0, 12.0}, {21.0, 14.0, 21.0, 14.0}, {3.0, 2.0, 4.0, 3.0}};
  for (const auto& c : log_cases) {
    AxesJob t;
    t.options().StatePensionOptions(23) = c.n;
    t.options().GridOptions(15) = c.m;
    derive_pension_axes(t.job, 0, 0);
    EXPECT_EQ(t.options().StatePensionOptions(23), c.n_after) << c.n << " " << c.m;
    EXPECT_EQ(t.options().GridOptions(15), c.m_after) << c.n << " " << c.m;
  }
  // An odd count gives a linear axis a middle point, so 10 becomes 11 and 11 stays. Here each
  // bound is doubled on its own: 500 to 1000 and 300 to 600.
  for (const auto& c : {std::pair{10.0, 11.0}, std::pair{11.0, 11.0}}) {
    AxesJob t;
    t.options().GridOptions(14) = 0.0;
    t.options().StatePensionOptions(23) = c.first;
    derive_pension_axes(t.job, 0, 0);
    EXPECT_EQ(t.options().StatePensionOptions(23), c.second);
    EXPECT_EQ(t.options().StatePensionOptions(24), c.second);
    EXPECT_EQ(t.options().PensionOptions(41), 1000.0);
    EXPECT_EQ(t.options().PensionOptions(40), 600.0);
  }
}

// Axis 1 has the dimension here and axis 2 does not. The bound 200 + 50 = 250 doubles to 500, and
// the end, point count and shift of axis 1 must then appear on axis 2 as well. The share 9/14 is
// within range, so the counts are not changed.
TEST(PensionAxes, AxisOneCopiedToAxisTwoWithoutItsOwnDimension) {
  AxesJob t;
  JobOptions& o = t.options();
  o.ModelOptions(11) = 0.0;
  o.ModelOptions(26) = 1.0;
  o.PensionOptions(39) = 200.0;
  o.EmploymentOptions(32) = 50.0;
  o.StatePensionOptions(21) = 15.0;
  o.GridOptions(11) = 1.0;
  o.GridOptions(12) = 10.0;
  derive_pension_axes(t.job, 0, 2);
  // Axis 2 without its own dimension doubles its bound first: w = min(1000, 250).
  EXPECT_EQ(o.PensionOptions(39), 500.0);
  EXPECT_EQ(o.PensionOptions(40), 500.0);
  EXPECT_EQ(o.PensionOptions(41), 500.0);
  EXPECT_EQ(o.StatePensionOptions(22), 15.0);
  EXPECT_EQ(o.StatePensionOptions(23), 15.0);
  EXPECT_EQ(o.GridOptions(16), o.GridOptions(13));
  EXPECT_GT(o.GridOptions(13), 0.0);
}

// With m = n the share is 1, which asks for log(x + v) = log(x + 2v). No positive x meets that, so
// the search must stop the load.
TEST(PensionAxes, FailedShiftSearchStops) {
  AxesJob t;
  t.options().StatePensionOptions(23) = 5.0;
  t.options().GridOptions(15) = 5.0;  // every point within the bound: no shift exists
  const auto lines = fatal_lines([&] { derive_pension_axes(t.job, 0, 0); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "no shift of the log-spaced pension axis 2 puts point 5 of 5 at its bound 300");
}

// Runs on a copy in a temporary root because the workbook cells are edited before the load.
TEST(YearFrame, TheExampleJobLoadRunsTheLowerBoundThroughItsUkRegime) {
  TempRoot root;
  const std::filesystem::path example = std::filesystem::path(EXAMPLES_DIR) / "uk";
  std::filesystem::copy(example / "Job File1", root.path() / "Job File1");
  std::filesystem::copy(example / "base_files", root.path() / "base_files",
                        std::filesystem::copy_options::recursive);
  // The lower bound of resources from the tax calculation: nothing but
  // minimum incomes, discounted a year per age, zero from age 100.
  const std::filesystem::path book = root.path() / "Job File1";
  set_job_table_cell(book, column::ModelOptions, 14, "1");
  set_job_table_cell(book, column::ModelOptions, 21, std::to_string(1 / 1.03));
  set_job_table_cell(book, column::ModelOptions, 22, "100");
  // No rent or council tax that a unit with nothing would have to meet: its
  // minimum incomes alone set the bound.
  for (int row : {80, 81, 82, 86, 87, 88, 92, 93, 94, 96, 97, 98})
    set_job_table_cell(book, 23, row, "0");
  for (int row = 136; row <= 149; ++row)  // HousingParameters: the rents
    set_job_table_cell(book, 36, row, "0");
  std::ostringstream out;
  // The input is empty, so nothing can be answered during the load. Run is written with :: below
  // because inside a TEST body the plain name finds the Run member of testing::Test.
  std::istringstream in;
  ::Run run(out, in, root.path());
  Job job(run);
  load_job(job, "Job File1", kFirstLoad, false);
  EXPECT_EQ(job.settings.reference_year, 2015);
  EXPECT_EQ(job.population.projection_years, 10);
  // Makes sure the edited cell reached the options. With the bound off the rows would be 0 and the
  // checks below would pass without testing anything.
  ASSERT_GT(job.options.ModelOptions(14), 0.1);
  const Vec1<double>& bound = job.options.schedules.column11;
  for (int age_idx = 1; age_idx <= job.settings.age_count; ++age_idx) {
    EXPECT_TRUE(std::isfinite(bound(age_idx))) << age_idx;
    EXPECT_LE(bound(age_idx), 0.0) << age_idx;
  }
  EXPECT_EQ(bound(job.settings.age_count), 0.0);
}
