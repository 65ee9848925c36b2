/*
 * Checks the state that set_grid_point_state derives from a cell's coordinates: family, health
 * pair, wage multipliers, cohort period and point offset. The tests switch model dimensions on
 * through the job options, describe matching axes, and pass one coordinate per axis after wealth
 * and wage to run_cell. The results gather in a CellRun, which some tests reuse so that one cell's
 * values are overwritten by the next. Expected numbers are worked out by hand from small tables,
 * and bad input is checked through the text of the fatal stop.
 */
#include "decisions/expectations/grid_cell_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decisions/expectations/expectation_test_support.h"

namespace {

// What one or more successive calls of run_cell write. Reusing an instance keeps its allocated
// tables and the previous cell's values, so a later call must overwrite whatever the test then
// reads.
struct CellRun {
  PeriodState period;
  OutcomeChannels channels;
  ExpectationTables tables;
  GridCellState cell;
};

// Sets the state of one cell of `age` from its coordinates.
void run_cell(ExpectationTestJob& t, const std::vector<GridAxisRecord>& axes,
              const std::vector<double>& coordinates, int age, CellRun& r) {
  // Allocation happens once per CellRun, for the options and age of its first call. A test that
  // changes the number of child groups needs a fresh CellRun.
  if (r.tables.child_group_age.empty())
    alloc_expectation_arrays(t.job, t.settings, age, 0, r.channels, r.tables);
  r.period.age = age;
  // Age 20 is period 1. The tests fill their table rows by the same rule: row 46 for age 65, row
  // 43 for 62, row 36 for 55.
  r.period.period = age - 19;
  Vec1<double> coords(static_cast<int>(coordinates.size()));
  for (std::size_t k = 0; k < coordinates.size(); ++k)
    coords(static_cast<int>(k) + 1) = coordinates[k];
  const CellStateInputs in{t.job, t.settings, t.derived, axes};
  set_grid_point_state(in, coords, static_cast<int>(coordinates.size()), r.period, r.channels,
                       r.tables, r.cell);
}

TEST(GridCellState, FamilyOfTheCell) {
  ExpectationTestJob t;
  // A reference into the fixture, so an option changed between two runs takes effect in the
  // second.
  JobOptions& o = t.options();
  o.ModelOptions(18) = o.ModelOptions(19) = 1;
  o.DemographicOptions(6) = 18;   // children are dependent up to 18
  o.DemographicOptions(9) = 37;   // group 1 born when the parent is 37
  o.DemographicOptions(11) = 25;  // group 2 at 25
  o.ExpectationOptions(12) = 1.5;
  t.settings.child_group_count = 2;
  // wealth 3, wage 2, adults 1..2, two groups of 0..3 children
  const auto axes = axes_with_points({3, 2, 2, 4, 4}, {0, 0, 1, 0, 0});

  CellRun r;
  run_cell(t, axes, {2, 1, 2}, 40, r);
  EXPECT_DOUBLE_EQ(r.cell.cell_equivalence_scale, 2.8);  // 1 + 0.5 + 0.3 + 2 x 0.5
  // The equivalence scale times the 1.5 of ExpectationOptions(12): 2.8 x 1.5 = 4.2.
  EXPECT_DOUBLE_EQ(r.cell.cell_scaled_equivalence, 4.2);
  // Group 1 is 40 - 37 = 3 years old and group 2 is 40 - 25 = 15; both have children here, so the
  // younger group decides.
  EXPECT_EQ(r.cell.cell_youngest_child_age, 3);
  EXPECT_EQ(r.cell.cell_children, 3.0);
  EXPECT_EQ(r.tables.child_group_age(1), 3);
  EXPECT_EQ(r.tables.child_group_age(2), 15);
  // The stride of an axis is the product of the sizes before it: 3 x 2 = 6 for adults, 6 x 2 = 12
  // for group 1, 12 x 4 = 48 for group 2. Adults start at 1, so coordinate 2 is one step; children
  // start at 0, so their coordinates are the steps. The sum is 114.
  EXPECT_EQ(r.cell.cell_offset, 1 * 6 + 1 * 12 + 2 * 48);

  // A group born later keeps age 999 and adds no weight.
  o.DemographicOptions(9) = 45;
  run_cell(t, axes, {1, 0, 2}, 40, r);
  EXPECT_EQ(r.tables.child_group_age(1), 999);
  // One adult and two children of 15: 1 + 2 x 0.5.
  EXPECT_DOUBLE_EQ(r.cell.cell_equivalence_scale, 2.0);
  EXPECT_EQ(r.cell.cell_youngest_child_age, 15);
}

TEST(GridCellState, ExpectedFamilyFromTheCohortOfTheCell) {
  ExpectationTestJob t;
  JobOptions& o = t.options();
  Array2<double> single(61, 2), couple(61, 2), adults(61, 2);
  single(46, 1) = 0.4, couple(46, 1) = 1.6, adults(46, 1) = 1.5;
  // The derived tables are held by pointer, so these arrays must outlive the runs that read them.
  t.derived.expected_children_single = &single;
  t.derived.expected_children_couple = &couple;
  t.derived.expected_adults = &adults;

  // Family dimension without children (above Emax): a couple cell.
  o.ModelOptions(18) = o.ModelOptions(19) = 1;
  CellRun r;
  run_cell(t, axes_with_points({3, 2}, {0, 1}), {2}, 65, r);
  EXPECT_EQ(r.cell.cell_youngest_child_age, 999);
  EXPECT_DOUBLE_EQ(r.cell.cell_children, 1.6);
  // The couple counts 1 + 0.5, and the expected 1.6 children, who have no age here, count 0.3
  // apiece: 1.98 in total.
  EXPECT_DOUBLE_EQ(r.cell.cell_equivalence_scale, 1.5 + 0.3 * 1.6);

  // No family dimension: expected adults and children of a single adult.
  o.ModelOptions(18) = 0;
  CellRun plain;
  run_cell(t, axes_with_points({3}), {}, 65, plain);
  EXPECT_DOUBLE_EQ(plain.cell.cell_adults, 1.5);
  EXPECT_DOUBLE_EQ(plain.cell.cell_children, 0.4);
  // Without a cohort axis the cell value stays 0, yet the expected values above come from column 1
  // of the tables.
  EXPECT_EQ(plain.channels.cohort.cell_value, 0);

  // A table the job did not provide stops with its name.
  t.derived.expected_adults = nullptr;
  const auto lines = fatal_lines([&] { run_cell(t, axes_with_points({3}), {}, 65, plain); });
  // ASSERT ends the test here if nothing stopped, because the next line indexes the first element.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("expected adults"), std::string::npos);
}

TEST(GridCellState, EveryCellReadsItsOwnCohort) {
  ExpectationTestJob t;
  JobOptions& o = t.options();
  o.SimulationFrameOptions(12) = 2;  // two birth cohorts, 1950 and 1960
  o.SimulationFrameOptions(11) = 1950;
  o.SimulationFrameOptions(10) = 1960;
  t.job.settings.birth_cohort_count = 2;
  o.PolicyParameters(76) = 2010;  // state pension at 60 for cohorts born by 1950
  o.PolicyParameters(77) = 60;
  o.PolicyParameters(84) = 65;  // else at 65
  Array2<double> adults(61, 2), children(61, 2);
  adults(43, 1) = 1.2, adults(43, 2) = 1.8;
  t.derived.expected_adults = &adults;
  t.derived.expected_children_single = &children;
  const auto axes = axes_with_points({3, 2, 2}, {0, 0, 1});  // wealth, wage, cohort

  const struct {
    int cohort;
    int take_up, state_pension_age, year;
    double adults;
    std::int64_t offset;
  } cells[] = {{1, 1, 60, 2012, 1.2, 0}, {2, 0, 65, 2022, 1.8, 6}, {1, 1, 60, 2012, 1.2, 0}};
  // Shared by the three cells on purpose: the third repeats cohort 1 after cohort 2, so a year,
  // pension age or table column left over from the previous cell would show up as a mismatch.
  CellRun r;
  for (const auto& c : cells) {
    SCOPED_TRACE(c.cohort);
    run_cell(t, axes, {static_cast<double>(c.cohort)}, 62, r);
    EXPECT_EQ(r.channels.cohort.cell_value, c.cohort);
    EXPECT_EQ(r.period.cohort_state_pension_age, c.state_pension_age);
    EXPECT_EQ(r.period.year, c.year);
    EXPECT_EQ(r.channels.pension_take_up.cell_value, c.take_up);  // 62 above the cohort's age
    EXPECT_DOUBLE_EQ(r.cell.cell_adults, c.adults);
    EXPECT_EQ(r.cell.cell_offset, c.offset);
  }
}

TEST(GridCellState, HealthPairOfTheCoordinate) {
  // Row (b - 1) x 3 + a stands for adult 1 in state a and adult 2 in state b, so the permitted
  // rows are (1,1), (2,1), (1,2) and (2,2). The coordinate counts permitted rows only: coordinate
  // 3 is row 4, the pair (1,2). Values outside 1 to 4 must stop.
  Array2<double> pairs(9, 2);  // h = 3, permitted rows 1, 2, 4, 5 in both columns
  for (int row : {1, 2, 4, 5}) pairs(row, 1) = pairs(row, 2) = 1.0;
  const struct {
    double coordinate;
    int first, second;
    bool stops;
  } cases[] = {{1, 1, 1, false}, {3, 1, 2, false}, {4, 2, 2, false},
               {0, 0, 0, true},  {5, 0, 0, true},  {-2, 0, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coordinate);
    ExpectationTestJob t;
    t.options().ModelOptions(45) = 1;
    t.settings.health_pair_table = &pairs;
    t.settings.health_state_count = 3;
    CellRun r;
    const auto axes = axes_with_points({3, 2, 4}, {0, 0, 1});
    if (c.stops) {
      const auto lines = fatal_lines([&] { run_cell(t, axes, {c.coordinate}, 62, r); });
      EXPECT_EQ(lines, std::vector<std::string>{"problem identifying health status"});
      continue;
    }
    run_cell(t, axes, {c.coordinate}, 62, r);
    EXPECT_EQ(r.cell.cell_health_pair[0], c.first);
    EXPECT_EQ(r.cell.cell_health_pair[1], c.second);
    EXPECT_EQ(r.cell.cell_offset, static_cast<std::int64_t>(c.coordinate - 1) * 6);
  }
}

TEST(GridCellState, HealthWageFactorOfACouple) {
  Array2<double> pairs(4, 2);
  // Only column 2 is filled, so the run at age 55 has to read the pairs from that column.
  for (int row = 1; row <= 4; ++row) pairs(row, 2) = 1.0;
  Array3<double> profile(61, 2, 2);
  profile(36, 1, 1) = 1.0, profile(36, 1, 2) = 2.0;  // adult 1 in state 1
  profile(36, 2, 1) = 3.0, profile(36, 2, 2) = 5.0;  // adult 2 in state 2
  ExpectationTestJob t;
  JobOptions& o = t.options();
  o.ModelOptions(45) = o.ModelOptions(18) = 1;
  t.settings.health_pair_table = &pairs;
  t.settings.health_state_count = 2;
  t.settings.health_profile_first_year = 2010;
  t.settings.health_profile_last_year = 2020;
  t.derived.health_wage_profile = &profile;
  CellRun r;
  // wealth, wage, health pair 3 = (1, 2), adults 2; year 2015 halfway
  run_cell(t, axes_with_points({3, 2, 4, 2}, {0, 0, 1, 1}), {3, 2}, 55, r);
  // In 2015 the weight is 5 / 10, so adult 1 gets (1 + 2) / 2 = 1.5 and adult 2 gets (3 + 5) / 2 =
  // 4; a couple's factor is the product, 6.
  EXPECT_DOUBLE_EQ(r.cell.health_wage_factor, 1.5 * 4.0);
}

TEST(GridCellState, WageDiscontinuityPenalties) {
  ExpectationTestJob t;
  JobOptions& o = t.options();
  o.EmploymentOptions(8) = 1;
  o.EmploymentOptions(9) = 50, o.EmploymentOptions(13) = 60;
  o.EmploymentOptions(14) = 0.1, o.EmploymentOptions(15) = 0.3;
  CellRun r;
  const auto axes = axes_with_points({3, 2, 2});
  run_cell(t, axes, {1}, 55, r);
  // The penalty runs linearly from 0.1 at 50 to 0.3 at 60: 0.1 + 0.2 x 5/10 at age 55, and 0.1 +
  // 0.2 x 6/10 = 0.22 at the next age. Coordinate 0 below carries no penalty.
  EXPECT_NEAR(r.cell.wage_penalty_now, 0.2, 1e-12);
  EXPECT_NEAR(r.cell.wage_penalty_next, 0.22, 1e-12);
  run_cell(t, axes, {0}, 55, r);
  EXPECT_EQ(r.cell.wage_penalty_now, 0.0);
  run_cell(t, axes_with_points({3, 2}), {}, 45, r);  // at the discontinuity age: not decoded
  EXPECT_EQ(r.channels.wage_discontinuity.cell_value, 0);
}

// With adults as the only decoded dimension exactly one coordinate fits; none, two and a NaN must
// stop, each with its own message.
TEST(GridCellState, CoordinatesThatDoNotFitTheCellStop) {
  ExpectationTestJob t;
  t.options().ModelOptions(18) = 1;
  CellRun r;
  const auto axes = axes_with_points({3, 2, 2}, {0, 0, 1});
  EXPECT_NE(fatal_lines([&] { run_cell(t, axes, {}, 40, r); })[0].find("too few coordinates"),
            std::string::npos);
  EXPECT_NE(fatal_lines([&] {
              run_cell(t, axes, {1, 2}, 40, r);
            })[0]
                .find("coordinates more"),
            std::string::npos);
  EXPECT_NE(fatal_lines([&] { run_cell(t, axes, {std::nan("")}, 40, r); })[0].find("not a number"),
            std::string::npos);
}

}  // namespace
