// The decisions at a unit's state on the solver's small test job: the first
// age (wealth, wage, wage effect and the number of adults), four solved
// vectors, 1000 units spread between the grid's nodes, on one thread.
// Reports units per second.

#include <benchmark/benchmark.h>

#include "simulation/unit_step/unit_decisions.h"
#include "simulation/unit_step/unit_decisions_testing.h"
#include "testing/thread_count.h"

namespace {

void BM_UnitDecisions(benchmark::State& state) {
  ScopedThreadCount one(1);
  UnitDecisionFixture f({}, 1000);
  f.set_age(1);
  f.set_constant_vectors({{SolutionVector::kValue, 4.0},
                          {SolutionVector::kConsumption, 3.0},
                          {SolutionVector::kEmploymentFirst, 1.0},
                          {SolutionVector::kEmploymentSecond, 0.5}});
  const int c = UnitDecisionFixture::kReference;
  PopulationStore& s = f.pop();
  for (int row = 1; row <= f.rows; ++row) {
    const GridAxisRecord &w = f.axis(1), &h = f.axis(2);
    s.w(row, c) = w.lower + (w.upper - w.lower) * (row % 97) / 97.0;
    s.humcap(row, c) = h.lower + (h.upper - h.lower) * (row % 89) / 89.0;
    f.job().innovations.second_wage_shocks(row, 1) = 0.1 * (row % 13 - 6);
    s.na(row, c) = 1 + row % 2;
  }
  prepare_unit_decisions(f.job(), f.work);
  const UnitPeriodRecord r = f.record();
  for (auto _ : state) {
    for (int row = 1; row <= f.rows; ++row) f.run(row, c, c, r);
    benchmark::DoNotOptimize(s.cons.data());
  }
  state.SetItemsProcessed(state.iterations() * f.rows);
}
BENCHMARK(BM_UnitDecisions)->Unit(benchmark::kMillisecond);

}  // namespace
