// The fertility computation at a realistic size: 20,000 women per cohort, 60
// cohorts, ages 15 to 49, three child groups, children followed to age 17;
// at one thread and at all of them (the argument).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <sstream>

#include "parameters/fertility_probabilities.h"
#include "parameters/fertility_test_support.h"

namespace {

void BM_FertilityCohorts(benchmark::State& state) {
  FertilityCohortSetup setup;
  setup.first_table_age = 15;
  setup.last_birth_table_age = 49;
  setup.first_table_year = 1960;
  setup.first_entry_year = 1958;
  setup.last_entry_year = 2017;  // 60 cohorts
  setup.women = 20000;
  setup.child_age_slots = 18;
  setup.groups.snapshot_ages = {20, 28, 36};
  setup.groups.grown_up_ages = {37, 45, 53};
  setup.seed = 2026;
  Array4<double> single(3, 60, 5, 5), couple(3, 60, 5, 5);
  Array2<double> adults(35, 120);
  std::ostringstream out;
  std::istringstream in;
  Console console(out, in);
  const HouseholdYearStep step = toy_household_step(0.08, 0.07);
  const int previous = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    compute_fertility_cohorts(setup, console, step, {single, couple, &adults});
    benchmark::DoNotOptimize(single.data());
    out.str("");
  }
  omp_set_num_threads(previous);
  state.SetItemsProcessed(state.iterations() * 60LL * 20000 * 35);
}
BENCHMARK(BM_FertilityCohorts)
    ->Arg(1)
    ->Arg(omp_get_num_procs())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
