// The kernels of a fresh innovation set: whole-array uniform fills, the
// Box-Muller fill of a normal matrix, and the 24-character field of the text
// form of a stored set.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/real_text.h"
#include "innovations/standard_normal.h"

static void BM_UniformFill(benchmark::State& state) {
  LecuyerStream stream(1);
  std::vector<double> values(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    stream.fill(values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UniformFill)->Arg(1 << 20);

// The same draws one step after another, as a fill made them before it
// interleaved its streams.
static void BM_UniformDrawsInTurn(benchmark::State& state) {
  LecuyerStream stream(1);
  std::vector<double> values(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (double& v : values) v = stream.next();
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UniformDrawsInTurn)->Arg(1 << 20);

static void BM_StandardNormalFill(benchmark::State& state) {
  LecuyerStream stream(2);
  const int rows = static_cast<int>(state.range(0)), columns = 81;
  Array2<double> m(rows, columns);
  for (auto _ : state) {
    fill_standard_normal(stream, m.data(), rows, columns);
    benchmark::DoNotOptimize(m.data());
  }
  state.SetItemsProcessed(state.iterations() * rows * columns);
}
BENCHMARK(BM_StandardNormalFill)->Arg(10000);

static void BM_RealField(benchmark::State& state) {
  LecuyerStream stream(3);
  std::vector<double> values(100000);
  stream.fill(values);
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (double v : values) append_real_field(out, v - 0.5);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_RealField);
