/*
 * Checks what the grid queries answer against state grids built from small jobs. A test adjusts
 * the options of a GridTestJob, builds the grid from them, and compares the query results with the
 * grid's axes or with hand-worked numbers. Ages passed to the queries are one-based positions, so
 * with a first age of 20, position 4 is age 23. The bound cases share one table-driven test. The
 * other tests cover the axis records, the stored bounds, the layout check and the agreement
 * between the interpolation layout and the grid.
 */
#include "decisions/grid/grid_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/fatal.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_test_job.h"
#include "numerics/normal_distribution.h"

namespace {

using C = GridCandidate;

// The four vectors start empty and rely on the query to resize them to 11 slots. They are read
// with one-based slot numbers.
struct Bounds {
  Vec1<double> lower_now, upper_now, lower_next, upper_next;
};

Bounds bounds_of(const StateGrid& grid, int age) {
  Bounds b;
  get_state_bounds_for_age(grid, age, b.lower_now, b.upper_now, b.lower_next, b.upper_next);
  return b;
}

// Derives the inputs from the job as it stands at the call, so options must be set first. A later
// change to the job needs another call to show up in a grid.
StateGrid grid_of(const GridTestJob& t) {
  return build_state_grid(t.job, state_grid_derived_inputs(t.job));
}

TEST(GridQueries, CollectsTheActiveAxesInDimensionOrder) {
  GridTestJob t(20, 25, 23);
  t.options().StatePensionOptions(20) = 1;  // one wealth point above the last working age
  const StateGrid grid = grid_of(t);
  GridAxisRecord table[4];
  table[3].lower = 7;  // overwritten with zeros
  collect_active_grid_dimensions(grid, 4, table, 1);
  EXPECT_EQ(table[0].count, 5);
  // The step is held as intervals per unit of the axis, not as the distance between points: 5
  // points from 0 to 1000 give 4 / 1000.
  EXPECT_DOUBLE_EQ(table[0].step, 4 / 1000.0);
  // The wage-effect axis is held in probabilities, 0.005 to 0.995, so its 3 points give 2 / 0.99.
  EXPECT_EQ(table[2].lower, 0.005);
  EXPECT_DOUBLE_EQ(table[2].step, 2 / 0.99);
  EXPECT_EQ(table[3].lower, 0);
  EXPECT_EQ(table[3].count, 0);
  // Above the last working age only wealth, with one point: step 0.
  t.options().schedules.column11(5) = 1010;  // equal bounds
  // A second grid is needed because the first was built before the schedule changed. The first
  // stays in use for the refusal check below.
  const StateGrid old_ages = grid_of(t);
  collect_active_grid_dimensions(old_ages, 4, table, 5);
  EXPECT_EQ(table[0].count, 1);
  // With one point and equal bounds there is no interval to divide by, so the record must hold a
  // plain 0.
  EXPECT_EQ(table[0].step, 0);
  EXPECT_EQ(table[1].count, 0);
  // A table too small for the age's dimensions is refused, not overrun.
  EXPECT_THROW(collect_active_grid_dimensions(grid, 2, table, 1), FatalStop);
}

// The edge cases of the bounds, each on a small job made for it.
TEST(GridQueries, StateBoundsEdgeCases) {
  // One row of the table. An empty set leaves the default job unchanged; age is the position whose
  // bounds go to check.
  struct Case {
    const char* what;
    int first_age, last_age, last_working_age;
    std::function<void(GridTestJob&)> set;
    int age;
    std::function<void(const StateGrid&, const Bounds&)> check;
  };
  const Case cases[] = {
      {"wealth is dimension 1 above the last working age; its lower bounds come from the "
       "resources schedule",
       20, 25, 23,
       [](GridTestJob& t) {
         // The schedule is indexed by age position: row 5 serves the current bound at age 5, and
         // row 6 the next-age bound.
         t.options().schedules.column11(5) = -3;
         t.options().schedules.column11(6) = -4;
       },
       5,
       [](const StateGrid& g, const Bounds& b) {
         EXPECT_EQ(grid_dimension_of(g, C::kWealth, 5), 1);
         EXPECT_EQ(b.lower_now(1), -3);
         EXPECT_EQ(b.lower_next(1), -4);
         EXPECT_EQ(b.upper_now(1), 1010);
         for (int slot : {2, 3, 4, 7, 10, 11}) EXPECT_EQ(b.upper_now(slot), kNoBound) << slot;
       }},
      {"next-age wage and wage effect are 0 at the last working age", 20, 25, 23, nullptr, 4,
       [](const StateGrid& g, const Bounds& b) {
         // Component 2 of an axis is its lower bound and component 3 its upper one; the wage is
         // dimension 2 in this job.
         EXPECT_EQ(b.lower_now(2), g.grid_axes(4, 2, 2));
         EXPECT_EQ(b.upper_now(2), g.grid_axes(4, 3, 2));
         for (int slot : {2, 3}) {
           EXPECT_EQ(b.lower_next(slot), 0) << slot;
           EXPECT_EQ(b.upper_next(slot), 0) << slot;
         }
         // The axis stores probabilities, but the query answers in the units of the effect, so
         // both ends go through the inverse normal.
         EXPECT_DOUBLE_EQ(b.lower_now(3), INV_CUM_NORM(0.005, 0, 0.2));
         EXPECT_DOUBLE_EQ(b.upper_now(3), INV_CUM_NORM(0.995, 0, 0.2));
         EXPECT_EQ(b.upper_now(4), kNoBound);  // no second wage effect
       }},
      {"at the oldest age the next-age values repeat the age's own", 20, 25, 25, nullptr, 6,
       [](const StateGrid& g, const Bounds& b) {
         // Position 6 is the last of the six ages, so there is no following age to read.
         EXPECT_EQ(b.upper_next(1), b.upper_now(1));
         EXPECT_EQ(b.lower_next(2), g.grid_axes(6, 2, 2));
         EXPECT_EQ(b.upper_next(3), b.upper_now(3));
       }},
      {"log axes give back the levels they were built from", 20, 25, 25,
       [](GridTestJob& t) {
         JobOptions& o = t.options();
         // This also removes the wage-effect dimension, which needs the estimated wage equation.
         // The isa dimension therefore moves up, and the check looks its index up instead of
         // fixing it.
         o.WageEquationParameters(1) = 0;  // constant wage bounds, logged with shift 1
         o.GridOptions(1) = 1, o.GridOptions(3) = 1;
         o.GridOptions(2) = 1, o.GridOptions(4) = 10;
         o.ModelOptions(47) = 1, o.StatePensionOptions(31) = 3, o.StatePensionOptions(12) = 250;
         o.GridOptions(7) = 0.3, o.GridOptions(8) = 2;  // between the two thresholds
       },
       2,
       [](const StateGrid& g, const Bounds& b) {
         // The axis keeps ln(x + shift) and the query undoes it: exp(ln(1017.35)) - 10 gives
         // 1007.35. The round trip is why the levels are compared with a tolerance.
         EXPECT_DOUBLE_EQ(g.grid_axes(2, 3, 1), std::log(1007.35 + 10));
         EXPECT_NEAR(b.upper_now(1), 1007.35, 1e-9);
         EXPECT_NEAR(b.lower_now(2), 0.5, 1e-12);
         EXPECT_NEAR(b.upper_now(2), 20, 1e-12);
         EXPECT_NEAR(b.upper_next(2), 20, 1e-12);
         const int isa = grid_dimension_of(g, C::kIsa, 2);
         EXPECT_DOUBLE_EQ(g.grid_axes(2, 3, isa), std::log(252.0));
         EXPECT_NEAR(b.upper_now(9), 250, 1e-9);
       }},
      {"merged pension pots: slot 6 repeats slot 5", 20, 25, 25,
       [](GridTestJob& t) {
         // The two pots get different bounds, 300 and 200, so slot 6 can be seen to follow slot 5
         // rather than its own option.
         t.options().ModelOptions(11) = 1, t.options().ModelOptions(26) = 1;
         t.options().PensionOptions(40) = 300, t.options().PensionOptions(39) = 200;
         t.options().StatePensionOptions(23) = 4;
         t.job.settings.pp_dimension_suppressed = 1;
       },
       3,
       [](const StateGrid& g, const Bounds& b) {
         EXPECT_EQ(grid_dimension_of(g, C::kPersonalPension, 3), 0);
         EXPECT_EQ(b.upper_now(5), 300);
         EXPECT_EQ(b.upper_now(6), b.upper_now(5));
         EXPECT_EQ(b.upper_next(6), b.upper_next(5));
       }},
      {"an occupational-pension switch between 0.1 and 0.5 gives the grid and the bounds the "
       "same personal-pension dimension",
       20, 25, 25,
       [](GridTestJob& t) {
         JobOptions& o = t.options();
         // 0.3 counts as on at the 0.1 threshold but would be off at 0.5, so a reader using the
         // other threshold would number the dimensions differently.
         o.ModelOptions(11) = 0.3, o.ModelOptions(26) = 1;
         o.PensionOptions(39) = 200, o.PensionOptions(40) = 300, o.PensionOptions(41) = 400;
         o.StatePensionOptions(21) = 3, o.StatePensionOptions(22) = 3;
         t.job.settings.earliest_pension_age = 22, t.job.settings.latest_pension_age = 24;
       },
       4,
       [](const StateGrid& g, const Bounds& b) {
         const int pp = grid_dimension_of(g, C::kPersonalPension, 4);
         // The index is used to read the axes next, and 0 would mean there is no such dimension.
         ASSERT_GT(pp, 0);
         EXPECT_EQ(g.grid_axes(4, 3, pp), 200);
         EXPECT_EQ(b.upper_now(6), 200);
         EXPECT_EQ(b.upper_now(5), 400);
       }},
      {"pension rights limited to the latest take-up age have no bound past it", 20, 25, 25,
       [](GridTestJob& t) {
         t.job.settings.pension_state_mode = 2;
         // Age 22 is position 3, so position 4 is the first without the dimension, and position 3
         // already sees 0 as its next-age bound.
         t.job.settings.latest_pension_age = 22;
         t.options().StatePensionOptions(30) = 2;
         t.options().PensionOptions(104) = 20, t.options().PensionOptions(105) = 40;
         t.options().PensionOptions(107) = 1;
       },
       4,
       [](const StateGrid& g, const Bounds& b) {
         EXPECT_EQ(grid_dimension_of(g, C::kCp2PensionRights, 4), 0);
         EXPECT_EQ(b.upper_now(8), 0);
         EXPECT_EQ(b.upper_next(8), 0);
         const Bounds before = bounds_of(g, 3);
         const int d = grid_dimension_of(g, C::kCp2PensionRights, 3);
         EXPECT_NEAR(g.grid_axes(1, 3, d), 20.0 / 46.0, 1e-12);  // accrual over the years to 66
         EXPECT_EQ(before.upper_now(8), g.grid_axes(3, 3, d));
         EXPECT_EQ(before.upper_next(8), 0);
       }},
      {"training: the current bound leaves one step below the next", 20, 25, 25,
       [](GridTestJob& t) {
         t.options().ModelOptions(64) = 1;
         t.options().StatePensionOptions(27) = 4;
         t.options().EducationOptions(22) = 30;
       },
       2,
       [](const StateGrid&, const Bounds& b) {
         EXPECT_EQ(b.upper_next(11), 1);
         // The next-age bound is 1 and the step is 1/4 with element 27 set to 4, which leaves 0.75
         // now.
         EXPECT_DOUBLE_EQ(b.upper_now(11), 0.75);
         EXPECT_EQ(b.lower_now(11), kNoBound);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridTestJob t(c.first_age, c.last_age, c.last_working_age);
    // Calling an empty std::function throws, hence the test. The job is made anew for each row, so
    // no option carries over to the next case.
    if (c.set) c.set(t);
    const StateGrid grid = grid_of(t);
    c.check(grid, bounds_of(grid, c.age));
  }
}

TEST(GridQueries, CachedBoundsMatchAFreshComputation) {
  GridTestJob t(20, 40, 30);
  t.options().ModelOptions(11) = 1, t.options().StatePensionOptions(23) = 3;
  t.options().PensionOptions(40) = 100;
  t.options().schedules.column11.resize(21);
  t.job.settings.age_count = 21;
  const StateGrid grid = grid_of(t);
  const GridSwitches s(t.job);
  const GridAges g(t.job);
  for (int age = 1; age <= 21; ++age) {
    // Computes the bounds again from the finished axes. Working ages end at position 11, so the
    // loop also covers ages without a wage dimension.
    const StateBoundsOfAge fresh = compute_state_bounds_of_age(t.job, s, g, grid, age);
    const Bounds b = bounds_of(grid, age);
    for (int slot = 1; slot <= kStateBoundSlots; ++slot) {
      // The query's vectors count slots from 1, while the arrays of the fresh result count from 0.
      EXPECT_EQ(b.upper_now(slot), fresh.upper_now[slot - 1]);
      EXPECT_EQ(b.lower_next(slot), fresh.lower_next[slot - 1]);
    }
  }
}

TEST(GridQueries, LayoutThatDisagreesWithTheGridStops) {
  GridTestJob t;
  const StateGrid grid = grid_of(t);
  // The default job has wealth, wage and one wage effect, so 3 must return normally.
  check_layout_matches_grid(grid, 1, 3);
  EXPECT_THROW(check_layout_matches_grid(grid, 1, 2), FatalStop);
}

// The interpolation reads values stored on the grid: its continuous layout must
// put the log-spaced positions where the grid has log axes, whatever value
// between the thresholds a switch holds.
TEST(GridQueries, InterpolationLayoutAgreesWithTheGridsLogAxes) {
  GridTestJob t;
  JobOptions& o = t.options();
  o.WageEquationParameters(1) = 0;
  o.ModelOptions(11) = 1, o.StatePensionOptions(23) = 3, o.PensionOptions(40) = 100;
  o.ModelOptions(47) = 1, o.StatePensionOptions(31) = 3, o.StatePensionOptions(12) = 50;
  struct Log {
    int switch_element, shift_element;
    C candidate;
  };
  // Listed in dimension order, not in order of switch element, because entry k is compared with
  // the k-th log position of the layout.
  const Log logs[] = {
      {2, 4, C::kWealth}, {1, 3, C::kWage}, {14, 16, C::kOccupationalPension}, {7, 8, C::kIsa}};
  for (const Log& l : logs) {
    o.GridOptions(l.switch_element) = 0.3;
    // Gives each axis its own shift (wealth 3, wage 2, pension 15, isa 8), so a mix-up between
    // axes shows.
    o.GridOptions(l.shift_element) = 1.0 + l.switch_element;
  }
  const StateGrid grid = grid_of(t);
  // Position 3 is age 22, the age in years given to the layout below.
  const int age = 3;
  const ContinuousLayout layout =
      continuous_layout(grid_lookup_settings(t.job), 22, 0, LayoutVariant::kQuantity);
  EXPECT_EQ(layout.position_count, grid.active_dimension_count(age));
  // Must hold before the loop reads four log entries.
  ASSERT_EQ(layout.log_count, 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(layout.log[k].position, grid_dimension_of(grid, logs[k].candidate, age));
    EXPECT_EQ(layout.log[k].shift, 1.0 + logs[k].switch_element);
  }
}

}  // namespace
