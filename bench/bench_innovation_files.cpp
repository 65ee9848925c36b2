// The stored forms of an innovation set: writing and reading the text form
// (sim_innov1.dat, one 24-character value a line) and the stream form
// (sim_innov1.uft), on a set of the shape of a job's with the values a
// simulation leaves (mostly zeros in the household histories), at one and
// at eight threads. Bytes per second are the data file's.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <filesystem>
#include <memory>

#include "innovations/innovation_files.h"
#include "testing/simulated_innovation_set.h"
#include "testing/temp_root.h"

namespace {

// 500 rows of the example's ages and child-age planes: 2.6 million values,
// 67 MB of text.
const SimulatedSetShape kShape{500, 81, 96, 20};

struct StoredSet {
  TempRoot root;
  Innovations set;
  InnovationReference header;
  std::int64_t bytes = 0;
};

StoredSet& stored_set(int form) {
  static std::unique_ptr<StoredSet> sets[2];
  auto& s = sets[form];
  if (!s) {
    s = std::make_unique<StoredSet>();
    fill_simulated_innovation_set(s->set, kShape, 17);
    s->header = {kShape.rows, 20, 20 + kShape.ages - 1, form};
    write_innovation_set(s->root.path(), s->header, stored_positions(s->set, true), kShape.rows);
    s->bytes = static_cast<std::int64_t>(std::filesystem::file_size(
        s->root.path() / (form ? kInnovationStreamFile : kInnovationTextFile)));
  }
  return *s;
}

void BM_WriteInnovationSet(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  omp_set_num_threads(static_cast<int>(state.range(1)));
  StoredSet& s = stored_set(form);
  const auto positions = stored_positions(s.set, true);
  for (auto _ : state) write_innovation_set(s.root.path(), s.header, positions, kShape.rows);
  state.SetBytesProcessed(state.iterations() * s.bytes);
}

void BM_ReadInnovationSet(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  omp_set_num_threads(static_cast<int>(state.range(1)));
  StoredSet& s = stored_set(form);
  const auto positions = stored_positions(s.set, false);
  const StoredShape shape = simulated_set_stored_shape(kShape);
  double sum = 0;
  for (auto _ : state) {
    read_stored_innovations(s.root.path(), s.header, shape, positions,
                            [&](int, std::span<const double> values) { sum += values.back(); });
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * s.bytes);
}

}  // namespace

// Arguments: the form (0 text, 1 stream) and the threads.
void form_and_threads(benchmark::internal::Benchmark* b) {
  b->ArgNames({"stream", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const int form : {0, 1})
    for (const int threads : {1, 8}) b->Args({form, threads});
}
BENCHMARK(BM_WriteInnovationSet)->Apply(form_and_threads);
BENCHMARK(BM_ReadInnovationSet)->Apply(form_and_threads);
