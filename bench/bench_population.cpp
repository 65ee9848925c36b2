// The population store's whole-store passes for 10^5 rows over 60 years:
// allocation with the fresh-row defaults, and the uprating in both directions.
#include <benchmark/benchmark.h>

#include <sstream>

#include "core/job.h"
#include "population/population_defaults.h"
#include "population/population_store.h"
#include "population/simpop_adj.h"

namespace {

constexpr int kRows = 100000;
constexpr int kYears = 60;
constexpr int kAges = 81;

// Members are built in the order declared, so the two streams exist before Run takes them, and Run
// exists before the Job that is built on it. Keep that order.
struct BenchJob {
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, "."};
  Job job{run};
  BenchJob() {
    // This gives every record its name and length before the single options below are set. Run
    // after them, it would replace the records and lose those values.
    for (const auto& entry : kOptionRecordColumns)
      job.options.*entry.record = OptionRecord(entry.name, entry.length);
    job.options.ModelOptions(5) = 65;
    job.options.ModelOptions(6) = 20;
    job.options.ModelOptions(7) = 100;
    job.options.PolicyParameters(13) = 20;
    job.options.PolicyParameters(12) = 20;
    job.options.SimulationFrameOptions(3) = 2015;
    job.options.SimulationFrameOptions(10) = 1995;
    job.options.SimulationFrameOptions(11) = 1915;
    job.options.SimulationFrameOptions(12) = 81;
    for (int k : {39, 40, 41}) job.options.PensionOptions(k) = 1e9;
    job.settings.child_group_count = 1;
    job.settings.age_count = kAges;
    job.settings.earliest_pension_age = 65;
    job.population.years_held = kYears;
    job.population.reference_period = 1;
  }
};

void BM_AllocateAndDefaults(benchmark::State& state) {
  BenchJob b;
  for (auto _ : state) {
    allocate_population_characteristics(b.job, kRows, kYears);
    initialise_simulated_characteristics(b.job, 3, kRows);
    benchmark::DoNotOptimize(b.job.population.cons.data());
    // The release is kept off the clock, so the time covers allocation and defaults only, while
    // each pass still starts without a store.
    state.PauseTiming();
    deallocate_population_characteristics(b.job);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AllocateAndDefaults)->Unit(benchmark::kMillisecond)->Iterations(3);

// Direction -1 (price step and stocks times 52), then direction 1 back (price
// step, stocks divided, every row clamped in its entry year).
void BM_SIMPOP_ADJ(benchmark::State& state) {
  const int direction = static_cast<int>(state.range(0));
  BenchJob b;
  allocate_population_characteristics(b.job, kRows, kYears);
  initialise_simulated_characteristics(b.job, 3, kRows);
  PopulationStore& s = b.job.population;
  s.unit_count = kRows;
  for (int row = 1; row <= kRows; ++row) {
    s.yrenter(row) = 2015;
    // Ages run over 20 to 100: row 80 gets 100 and row 81 wraps to 20. Odd rows get two adults and
    // even rows one.
    s.age(row, 1) = 20 + row % kAges;
    s.na(row, 1) = 1 + row % 2;
  }
  Vec1<double> price_index(40);
  // A straight line from 102 at k = 1 to 180 at k = 40, so the prices of any two entries differ.
  for (int k = 1; k <= 40; ++k) price_index(k) = 100 * (1 + 0.02 * k);
  Array2<double> cp2_factors(kAges, 7);
  UpratingInputs in;
  // The inputs hold the addresses of these local tables, which therefore have to outlive the timed
  // loop.
  in.price_index = &price_index;
  in.first_series_year = 2000;
  in.cp2_age_factors = &cp2_factors;
  in.state_bounds = [](int, Vec1<double>& lower, Vec1<double>& upper) {
    lower.fill(0);
    upper.fill(1e6);
  };
  in.cohort_ages = [](int age_idx, double) { return CohortPensionAge{age_idx + 19, 0, 65, 1}; };
  // The store is not reset between passes, so each one works on the values the pass before left.
  // The fixed count of 5 limits how far they drift.
  for (auto _ : state) {
    if (direction == -1) {
      SIMPOP_ADJ(b.job, in, 2015, 2020, -1);
    } else {
      SIMPOP_ADJ(b.job, in, 2020, 2015, 1);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SIMPOP_ADJ)->Arg(-1)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
