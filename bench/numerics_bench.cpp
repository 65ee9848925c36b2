// The numerical utilities that run in hot loops or on whole populations: the
// inverse normal distribution, ranking of a population-sized vector, and the
// CSV buffer writing and reading a saved-population-sized table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "numerics/csv_number_format.h"
#include "numerics/csv_table.h"
#include "numerics/normal_distribution.h"
#include "numerics/ranking.h"

namespace {

void BM_INV_CUM_NORM(benchmark::State& state) {
  std::mt19937_64 rng(1);
  // The bounds stop short of 0 and 1, where the inverse is infinite.
  std::uniform_real_distribution<double> u(1e-12, 1.0 - 1e-12);
  std::vector<double> p(4096);
  for (double& v : p) v = u(rng);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(INV_CUM_NORM(p[i], 0.0, 1.0));
    // The mask wraps 4096 back to 0, which works because the table's length is a power of two.
    // Change the length and the mask together.
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_INV_CUM_NORM);

// 10^6 reals, half of them drawn from 1000 values so that ties are common.
void BM_rank_sort_vector(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::mt19937_64 rng(2);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_int_distribution<int> tied(0, 999);
  SortRankVectors vectors;
  vectors.sort_vector.resize(n);
  vectors.rank_vector.resize(n);
  // Positions count from 1. Odd ones take 0.00 to 9.99 in steps of 0.01, so at n = 1000000 about
  // 500 entries share each of those values. Even ones take normal draws, which hardly ever tie.
  for (std::int32_t i = 1; i <= n; ++i)
    vectors.sort_vector(i) = i % 2 == 0 ? normal(rng) : tied(rng) / 100.0;
  for (auto _ : state) {
    rank_sort_vector(vectors, n);
    benchmark::DoNotOptimize(vectors.rank_vector.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_rank_sort_vector)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Times one ranking of a short vector, 8 or 30 long, drawn once before the loop. No item count is
// set, so the report gives the time per ranking.
void BM_rank_real_vector_simplex(benchmark::State& state) {
  const auto n = static_cast<std::int64_t>(state.range(0));
  std::mt19937_64 rng(3);
  std::normal_distribution<double> normal(0.0, 1.0);
  Vec1<double> x(n);
  Vec1<std::int32_t> r(n);
  for (double& v : x.storage()) v = normal(rng);
  for (auto _ : state) {
    rank_real_vector(x, r);
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_rank_real_vector_simplex)->Arg(8)->Arg(30);

// A 10^5 x 60 table of population-like values (amounts, flags, shares).
CsvBuffer population_table() {
  CsvBuffer buffer;
  buffer.row_count = 100000;
  buffer.column_count = 60;
  buffer.values.resize(buffer.row_count, buffer.column_count);
  std::mt19937_64 rng(4);
  std::lognormal_distribution<double> amount(9.0, 1.0);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  for (std::int32_t column = 1; column <= buffer.column_count; ++column)
    for (std::int32_t row = 1; row <= buffer.row_count; ++row) {
      // Column 1 holds flags, column 2 shares, column 3 amounts, and so on in turn, which makes 20
      // of each over 60 columns. A flag is 0 with probability 0.3 and 1 otherwise.
      switch (column % 3) {
        case 0: buffer.values(row, column) = amount(rng); break;
        case 1: buffer.values(row, column) = share(rng) < 0.3 ? 0.0 : 1.0; break;
        default: buffer.values(row, column) = share(rng); break;
      }
    }
  return buffer;
}

// The write and read benchmarks use this same path and each deletes the file at its end, so they
// have to run one after the other.
std::string bench_path() {
  return (std::filesystem::temp_directory_path() / "bench_numerics_table.csv").string();
}

void BM_write_table_csv(benchmark::State& state) {
  const CsvBuffer buffer = population_table();
  const std::string path = bench_path();
  const auto code = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) write_table_csv(buffer, path, code, 7);
  // Each pass writes the same table over the same file, so the final size times the passes is the
  // total written. The size has to be taken before the file is removed, since file_size throws on
  // a missing path.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
  state.SetItemsProcessed(state.iterations() * buffer.row_count * buffer.column_count);
  std::remove(path.c_str());
}
BENCHMARK(BM_write_table_csv)->Arg(kCsvAutomatic)->Arg(kCsvGeneral)->Unit(benchmark::kMillisecond);

void BM_read_table_file(benchmark::State& state) {
  CsvBuffer buffer = population_table();
  const std::string path = bench_path();
  // The file is written once, outside the timed loop. Every pass then reads it back into the
  // buffer it was written from, which already has the table's size.
  write_table_csv(buffer, path, kCsvGeneral, 7);
  for (auto _ : state) {
    // A non-zero code marks the run as failed, so a read that did not succeed is not reported as a
    // speed.
    if (read_table_file(buffer, path) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.values.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
  state.SetItemsProcessed(state.iterations() * buffer.row_count * buffer.column_count);
  std::remove(path.c_str());
}
BENCHMARK(BM_read_table_file)->Unit(benchmark::kMillisecond);

}  // namespace
