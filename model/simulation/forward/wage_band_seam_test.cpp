// The earnings band of the banded pension state is one rule read by the solve
// (the band of an expectation point's next-period wage) and by the
// simulation (the band of a unit's expected next wage, which draws its
// contribution category): both turn the next-period wage into the band's
// earnings with the same factors, those of the next age and year.

#include <gtest/gtest.h>

#include <vector>

#include "decisions/budget/decision_context_builder.h"
#include "decisions/expectations/age_expectations.h"
#include "decisions/expectations/expectation_test_support.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_test_job.h"
#include "simulation/forward/forward_persons.h"
#include "simulation/forward/forward_step_testing.h"
#include "testing/flat_decision_tables.h"

namespace {

// A retirement wage ramp from 0.1 at 18 to 0.3 at 30, and a wage level that
// rises by 1 % a year from 2000.
void ramp_and_levels(Job& job) {
  OptionRecord& eo = job.options.EmploymentOptions;
  eo(8) = 1, eo(9) = 18, eo(13) = 30, eo(14) = 0.1, eo(15) = 0.3;
  Vec1<double>& level = job.derived.MacroYearSeries(7);
  for (std::int64_t k = 1; k <= level.size(); ++k)
    level(k) = 1.0 + 0.01 * static_cast<double>(job.derived.first_series_year + k - 1 - 2000);
}

// The solve's three band factors at age 20 in 2020, for the first cell of a
// small job that has taken the wage penalty (its wage-discontinuity value 1).
struct SolvedBand {
  GridTestJob t{20, 25, 25};
  ExpectationSettings settings;
  ExpectationDerivedTables derived;
  FlatFamilyRates family_rates;
  AgeExpectations ax;
  DecisionCellState cell;

  SolvedBand() {
    JobOptions& o = t.options();
    o.ModelOptions(18) = 1;
    o.DemographicOptions(1) = 200;
    o.ExpectationOptions(1) = 1.02;
    o.ModelOptions(12) = 2000, o.PolicyParameters(9) = 2000, o.PolicyParameters(13) = 20;
    o.SimulationFrameOptions(10) = 2000, o.SimulationFrameOptions(11) = 2000;  // 20 in 2020
    o.HealthOptions(1) = 1;
    JobSettings& s = t.job.settings;
    s.tax_output_count = 20;
    for (Vec1<double>* column : {&o.schedules.column9, &o.schedules.column10, &o.schedules.column11,
                                 &o.schedules.column12})
      column->resize(s.age_count);
    set_flat_decision_tables(t.job);
    ramp_and_levels(t.job);
    settings = expectation_settings_from_job(t.job);
    family_rates.wire(derived, s.age_count);
    const StateGrid grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
    AgeAxes axes;
    prepare_age_expectations(t.job, settings, grid, 1, ax, axes);
    int continuous_now = 0;
    for (int k = 1; k <= kContinuousDimensionCount; ++k)
      continuous_now += ax.layout.position_now[k] > 0;
    const int discrete_now = static_cast<int>(axes.current.size()) - continuous_now;
    Vec1<double> coords(std::max(discrete_now, 1));
    for (int k = 1; k <= discrete_now; ++k)
      coords(k) = axes.current[static_cast<std::size_t>(continuous_now + k - 1)].lower;
    const int penalty = ax.channels.wage_discontinuity.dim_now - continuous_now;
    if (penalty >= 1) coords(penalty) = 1.0;
    const CellStateInputs in{t.job, settings, derived, axes.current};
    set_grid_point_state(in, coords, discrete_now, ax.period, ax.channels, ax.tables, ax.cell);
    DecisionContext ctx(t.job);
    std::vector<int> child_ages;
    make_decision_context(ax, axes, child_ages, ctx);
    cell = ctx.cell;
  }
};

TEST(WageBandSeam, TheSolveAndTheSimulationScaleTheNextWageAlike) {
  SolvedBand solved;
  ASSERT_EQ(solved.ax.period.age, 20);
  ASSERT_EQ(solved.ax.period.year, 2020);
  ASSERT_EQ(solved.ax.channels.wage_discontinuity.cell_value, 1);
  const DecisionCellState& c = solved.cell;
  // The out-turn's earnings factor q is 1 without health.
  const double solve = (1.0 - c.band_f1) * c.band_f2 * c.band_f3;

  // A single aged 20 in 2020 who has taken the wage penalty and stays retired.
  ForwardFixture x;
  ramp_and_levels(x.job);
  x.store().age(1, 1) = 20, x.store().age(1, 2) = 21;
  x.store().ret(1, 2) = 1;
  ForwardStep f = x.step(1, 1);
  next_period_wage_factors(f);
  const ForwardStepContext& s = f.s;
  const double simulated =
      (1.0 - s.retirement_ramp_value) * s.non_graduate_factor * s.health_factor * s.growth_index;

  // The ramp of 21 and the level of 2021: (1 - (0.1 + 3 x 0.2 / 12)) x 1.21.
  EXPECT_NEAR(simulated, (1.0 - 0.15) * 1.21, 1e-14);
  EXPECT_NEAR(solve, simulated, 1e-14);
}

}  // namespace
