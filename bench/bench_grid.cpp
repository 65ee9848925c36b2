// The state grid: the bounds query that the simulation asks per benefit unit
// and year (kept per age when the grid is built, against computing it from the
// axes at every call), and the construction of a whole grid.
#include <benchmark/benchmark.h>

#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_queries.h"
#include "testing/test_job.h"

namespace {

// Ages 20 to 100, working to 70: wealth, wage with both individual effects,
// occupational and personal pensions, isa, cohort, adults and children.
struct GridBenchJob : TestJob {
  GridBenchJob() {
    JobOptions& o = options();
    o.ModelOptions(5) = 70, o.ModelOptions(6) = 20, o.ModelOptions(7) = 100;
    o.ModelOptions(11) = 1, o.ModelOptions(26) = 1, o.ModelOptions(47) = 1;
    o.ModelOptions(18) = 1, o.ModelOptions(19) = 1;
    o.PolicyParameters(70) = 66;
    o.ExpectationOptions(1) = 1.03;
    auto& SPO = o.StatePensionOptions;
    SPO(17) = 10, SPO(18) = 30, SPO(20) = 20, SPO(9) = 5000, SPO(11) = 1e6;
    SPO(7) = 2, SPO(8) = 60, SPO(13) = 10, SPO(14) = 15, SPO(15) = 5, SPO(28) = 5;
    SPO(21) = 5, SPO(22) = 8, SPO(23) = 5, SPO(24) = 8, SPO(26) = 6, SPO(31) = 5, SPO(12) = 2e5;
    auto& W = o.WageEquationParameters;
    W(1) = 1, W(2) = 1, W(4) = 1, W(13) = 1, W(14) = 0.02, W(16) = 1;
    W(17) = 0.05, W(18) = 0.02, W(20) = 0.04;
    o.PensionOptions(39) = 300, o.PensionOptions(40) = 400, o.PensionOptions(41) = 500;
    o.SimulationFrameOptions(12) = 3;
    o.DemographicOptions(1) = 60, o.DemographicOptions(6) = 18;
    o.DemographicOptions(7) = 1, o.DemographicOptions(8) = 2, o.DemographicOptions(9) = 28;
    for (int sw : {2, 7, 11, 14}) o.GridOptions(sw) = 1;
    o.GridOptions(4) = 1, o.GridOptions(8) = 1, o.GridOptions(13) = 1, o.GridOptions(16) = 1;
    JobSettings& s = job.settings;
    s.age_count = 81;
    s.earliest_schedule1_age = 66, s.last_age_before_schedule1 = 65;
    s.earliest_pension_age = 55, s.latest_pension_age = 75;
    s.child_group_count = 1;
    o.schedules.column11.resize(81);
  }
};

constexpr int kCalls = 1000000;

void BM_GetStateBoundsForAge(benchmark::State& state) {
  GridBenchJob t;
  const StateGrid grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
  Vec1<double> lower_now(11), upper_now(11), lower_next(11), upper_next(11);
  for (auto _ : state) {
    for (int call = 0; call < kCalls; ++call) {
      get_state_bounds_for_age(grid, 1 + call % 81, lower_now, upper_now, lower_next, upper_next);
      benchmark::DoNotOptimize(upper_next.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_GetStateBoundsForAge)->Unit(benchmark::kMillisecond);

// The same answers computed from the axes at every call.
void BM_StateBoundsFromTheAxes(benchmark::State& state) {
  GridBenchJob t;
  const StateGrid grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
  const GridSwitches switches(t.job);
  const GridAges ages(t.job);
  for (auto _ : state) {
    for (int call = 0; call < kCalls; ++call) {
      StateBoundsOfAge b = compute_state_bounds_of_age(t.job, switches, ages, grid, 1 + call % 81);
      benchmark::DoNotOptimize(b);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_StateBoundsFromTheAxes)->Unit(benchmark::kMillisecond);

void BM_BuildStateGrid(benchmark::State& state) {
  GridBenchJob t;
  for (auto _ : state) {
    StateGrid grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
    benchmark::DoNotOptimize(grid.points_per_age.data());
  }
}
BENCHMARK(BM_BuildStateGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
