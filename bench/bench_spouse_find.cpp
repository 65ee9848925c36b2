// The spouse search over a large population: building the index of one year
// column and finding the partner of every row through it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "core/job.h"
#include "events/spouse_links.h"

namespace {

struct LargeColumn {
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, "."};
  Job job{run};
  explicit LargeColumn(int rows) {
    PopulationStore& p = job.population;
    p.ben_unit.allocate(rows, 1);
    // Couples of two neighbouring rows (shuffled), a third of the rows single.
    std::mt19937 gen(11);
    // With r from 0, rows 0 and 1 share id 1, row 2 has id 3 alone, rows 3 and 4 share id 4 and
    // row 5 has id 6, so no single takes a couple's id. At 1000000 rows the last one, r = 999999,
    // is left without a second member and is single too.
    std::vector<int> ids(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
      ids[static_cast<std::size_t>(r)] = r % 3 == 2 ? r + 1 : (r / 3) * 3 + 1;
    // Shuffling scatters partners over the whole column, so a search cannot profit from their
    // being neighbours. The fixed seed repeats the same layout from run to run.
    std::shuffle(ids.begin(), ids.end(), gen);
    for (int r = 1; r <= rows; ++r) p.ben_unit(r, 1) = ids[static_cast<std::size_t>(r - 1)];
  }
};

void BM_SpouseIndexBuildAndFindAll(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  LargeColumn column(rows);
  for (auto _ : state) {
    // A new index is built in every pass, so its cost is part of the time.
    SpouseIndex index;
    index.build(column.job.population, 1, rows);
    std::int64_t found = 0;
    for (int r = 1; r <= rows; ++r) {
      std::int32_t partner = 0, flag = 0;
      SPOUSE_FIND(column.job, index, r, partner, &flag);
      found += flag == 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_SpouseIndexBuildAndFindAll)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SpouseFindAllOnABuiltIndex(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  LargeColumn column(rows);
  SpouseIndex index;
  // Built once before timing starts, so the loop measures the searches alone.
  index.build(column.job.population, 1, rows);
  for (auto _ : state) {
    std::int64_t found = 0;
    for (int r = 1; r <= rows; ++r) {
      std::int32_t partner = 0, flag = 0;
      SPOUSE_FIND(column.job, index, r, partner, &flag);
      found += partner;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_SpouseFindAllOnABuiltIndex)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
