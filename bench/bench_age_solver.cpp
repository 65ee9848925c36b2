// One age of the life-cycle solution (TM_GRID_CAL) on a fixed job: three
// continuous dimensions (wealth 40, wage 10, wage effect 8 points), eight
// cells (couples and singles over four birth cohorts), five quadrature nodes,
// a working age with the choice of not working or working full time. Reports
// grid points per second, per thread and in total, the optimiser's trials
// and the tax calls. The argument is the thread count; the tax routine is UK
// tax function 5 or the cheap linear stand-in, which shows the solver's own
// share of the time.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <memory>

#include "decisions/budget/decision_test_support.h"
#include "decisions/budget/tax_wrapper.h"
#include "decisions/expectations/state_vector_layout.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_test_job.h"
#include "decisions/solution/solution_layout.h"
#include "decisions/solution/solution_services.h"
#include "decisions/solution/tm_grid_cal.h"
#include "testing/flat_decision_tables.h"

namespace {

struct BenchJob {
  GridTestJob t{20, 23, 21};
  std::shared_ptr<SolutionServices> services = std::make_shared<SolutionServices>();
  ValueFunctionLink link;
  std::vector<GridAxisRecord> current, next;

  explicit BenchJob(bool stand_in) {
    JobOptions& o = t.options();
    o.ModelOptions(18) = 1;
    o.DemographicOptions(1) = 200;
    o.ExpectationOptions(4) = 5;
    o.ExpectationOptions(1) = 1.02;
    o.ExpectationOptions(11) = 0.01;
    o.ExpectationOptions(12) = 1;
    o.WageEquationParameters(26) = 2000;
    o.WageEquationParameters(21) = 0.01, o.WageEquationParameters(22) = 0.9;
    o.ModelOptions(12) = 2000, o.PolicyParameters(9) = 2000, o.PolicyParameters(13) = 20;
    o.PolicyParameters(8) = 1;
    o.PolicyParameters(15) = stand_in ? 3 : 5;
    o.SimulationFrameOptions(12) = 4;  // four birth cohorts
    o.SimulationFrameOptions(10) = 1983, o.SimulationFrameOptions(11) = 1980;
    o.HealthOptions(1) = 1;
    o.SolverOptions(1) = 2;
    o.SolverOptions(2) = 2, o.SolverOptions(3) = 1, o.SolverOptions(4) = 2;
    o.ModelOptions(1) = 1.5, o.ModelOptions(2) = 0.95, o.ModelOptions(8) = 0.5;
    o.ModelOptions(9) = 0.5, o.ModelOptions(10) = 1.0, o.ModelOptions(13) = 0.1;
    o.EmploymentOptions(1) = 1, o.EmploymentOptions(6) = 5000;
    auto& SPO = o.StatePensionOptions;
    SPO(17) = 40, SPO(18) = 40, SPO(20) = 40;  // wealth points
    SPO(13) = 10, SPO(14) = 10;                // wage points
    SPO(15) = 8;                               // wage-effect points
    JobSettings& s = t.job.settings;
    s.tax_output_count = 20;
    s.tax_schedule_rows = 210;
    o.TaxScheduleTable.resize(210, 3);
    s.labour_choice_count = 2;
    s.nodes_per_outcome_working = 25;
    s.nodes_per_outcome_later = 1;
    s.birth_cohort_count = 4;
    for (Vec1<double>* column : {&o.schedules.column9, &o.schedules.column10,
                                 &o.schedules.column11, &o.schedules.column12,
                                 &o.schedules.column16, &o.schedules.column17})
      column->resize(s.age_count);
    set_flat_decision_tables(t.job);
    set_flat_decision_profiles(t.job, 4);
    t.job.state_grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
    services->solve_age = TM_GRID_CAL;
    if (stand_in) services->tax_routine = linear_tax_routine;
    t.run.solution_services = services;
    const StateGrid& g = t.job.state_grid;
    current = active_axes_of_age(g, 1);
    next = active_axes_of_age(g, 2);
    link.values.resize(g.points_per_age(2), 1);
    for (std::int64_t r = 1; r <= link.values.extent(1); ++r)
      link.values(r, 1) = 2.0 + 0.5 * std::sin(0.37 * static_cast<double>(r));
  }

  std::int64_t points() const { return t.job.state_grid.points_per_age(1); }

  void solve(GridResultMatrix& results, SolverCounts& counts) {
    const StateGrid& g = t.job.state_grid;
    const AgeSolverInputs inputs{link, next, current};
    std::int64_t first = 0, end = 0;
    solve_age_counted(t.job, inputs, results, 1, g.task_point_ranges.first_cell(1, 1),
                      g.task_point_ranges.last_cell(1, 1), first, end, counts);
  }
};

void run(benchmark::State& state, bool stand_in) {
  const int threads = static_cast<int>(state.range(0));
  BenchJob job(stand_in);
  GridResultMatrix results;
  results.columns = result_columns(solution_layout(job.t.job), 1);
  results.values.resize(job.points(), results.columns.count);
  omp_set_num_threads(threads);
  SolverCounts c;
  for (auto _ : state) job.solve(results, c);
  omp_set_num_threads(omp_get_num_procs());
  const double points = static_cast<double>(job.points()) * static_cast<double>(state.iterations());
  state.counters["points/s"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
  state.counters["points/s/thread"] =
      benchmark::Counter(points / threads, benchmark::Counter::kIsRate);
  state.counters["grid points"] = static_cast<double>(job.points());
  state.counters["trials/point"] = static_cast<double>(c.optimiser_evaluations) / points;
  state.counters["tax calls/point"] =
      static_cast<double>(c.tax_calls) / points;
}

void BM_AgeSolverUk5Taxes(benchmark::State& state) { run(state, false); }
void BM_AgeSolverStandInTaxes(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_AgeSolverUk5Taxes)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgeSolverStandInTaxes)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
