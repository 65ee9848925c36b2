// Finishing the out-turns of a discrete cell: pruning, the renormalisation of
// its probability columns (spread over threads with eight columns) and the
// sum checks, for lists of X out-turns with one and with eight columns; and
// the next-age values of the kept out-turns, a view into the value function.
#include <benchmark/benchmark.h>

#include <vector>

#include "decisions/expectations/outcome_stages.h"
#include "testing/test_job.h"

namespace {

struct FinishBench {
  TestJob t;
  ExpectationSettings settings;
  ExpectationDerivedTables derived;
  std::vector<GridAxisRecord> next;
  ValueFunctionLink link;
  AgeExpectations ax;

  FinishBench(int x, int variants, int sets, std::int64_t points_per_cell) {
    t.options().ModelOptions(5) = 60;
    next = {make_grid_axis(0, 1, static_cast<int>(points_per_cell)), make_grid_axis(0, x - 1, x)};
    link.values.resize(points_per_cell * x, 1);
    ax.period.age = 40;
    ax.tables.outcome_probability.resize(x, variants, sets);
    ax.tables.outcome_probability.fill(1.0 / x);
    ax.tables.outcome_next_state.resize(x, 2);
    ax.tables.outcome_value_a.resize(x);
    ax.tables.outcome_wage_factor.resize(x);
    ax.work.destination_cell.resize(x);
    ax.work.next_health_state.resize(x, 2);
    for (int i = 1; i <= x; ++i) ax.work.destination_cell(i) = 1 + (i - 1) * points_per_cell;
    ax.channels.wage_offer.active_next = 1;  // both probability sets are checked
  }
};

void BM_FinishOutturns(benchmark::State& state) {
  const int x = static_cast<int>(state.range(0));
  const int columns = static_cast<int>(state.range(1));
  FinishBench b(x, columns == 8 ? 4 : 1, columns == 8 ? 2 : 1, 64);
  const DiscExpInputs in{b.t.job, b.settings, b.derived, b.next, b.link, 64};
  int point_work = 0, node_work = 0;
  for (auto _ : state) {
    DiscExpFrame f{in, b.ax, 0.0};
    f.n = x;
    finish_outcomes(f, point_work, node_work);
    benchmark::DoNotOptimize(b.ax.tables.outcome_probability.data());
    b.ax.next_values.release();
  }
  state.SetItemsProcessed(state.iterations() * x);
}
BENCHMARK(BM_FinishOutturns)
    ->Args({256, 1})
    ->Args({256, 8})
    ->Args({16384, 1})
    ->Args({16384, 8})
    ->Args({262144, 8})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
