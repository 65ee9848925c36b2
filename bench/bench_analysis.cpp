// The decile tabulation of a simulated population: rows bucketed by age once
// per population, then one rank-order walk per age.
#include <benchmark/benchmark.h>

#include <sstream>

#include "analysis/decile_analysis.h"
#include "analysis/high_level_stats.h"
#include "core/job.h"
#include "population/population_store.h"

namespace {

// A synthetic population that each benchmark builds before its timed loop, so filling it costs
// nothing in the results. Members are declared in the order they depend on each other: run is
// built from the two streams and job from run.
struct BenchJob {
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, "."};
  Job job{run};

  BenchJob(int rows, int years) {
    // Gives the option records their lengths, so it must come before the numbered options are
    // written below.
    for (const auto& entry : kOptionRecordColumns)
      job.options.*entry.record = OptionRecord(entry.name, entry.length);
    JobOptions& o = job.options;
    o.ModelOptions(6) = 20;
    o.ModelOptions(7) = 100;
    o.SimulationFrameOptions(3) = 2020;
    o.SimulationFrameOptions(10) = 1980;
    o.SimulationFrameOptions(11) = 1980;
    o.AnalysisOptions(39) = 10000;
    job.settings.age_count = 81;
    job.settings.child_group_count = 1;
    PopulationStore& s = job.population;
    s.years_held = years;
    s.reference_period = 1;
    allocate_population_characteristics(job, rows, years);
    s.unit_count = rows;
    for (int row = 1; row <= rows; ++row) {
      s.prec(row, 1) = 999;
      s.bcohort(row) = 1;
      for (int t = 1; t <= years; ++t) {
        // Ages stay within 20 to 79, inside the 81 ages set above: row 50 in year 15 gets 20 + 65
        // % 60 = 25.
        s.age(row, t) = 20 + (row + t) % 60;
        s.na(row, t) = 1 + row % 2;
        s.eqs(row, t) = 1;
        // 7919 and 1000 share no factor, so 1000 consecutive rows hold each value from 0 to 999
        // once, in scattered order: rows 1 and 2 get 919 and 838.
        s.net(row, t) = (row * 7919) % 1000;
      }
    }
  }
};

void BM_DecileTables(benchmark::State& state) {
  BenchJob b(static_cast<int>(state.range(0)), 40);
  DecileRanking ranking;
  rank_for_deciles(b.job, nullptr, ranking);
  for (auto _ : state) benchmark::DoNotOptimize(tabulate_deciles(b.job, ranking, nullptr));
  // The 40 must match the year count given to BenchJob.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 40);
}
BENCHMARK(BM_DecileTables)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_AgeGroupStatistics(benchmark::State& state) {
  BenchJob b(static_cast<int>(state.range(0)), 2);
  const YearColumns year = store_year_columns(b.job.population, 1);
  for (auto _ : state) benchmark::DoNotOptimize(compute_age_group_statistics(b.job, year));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AgeGroupStatistics)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
