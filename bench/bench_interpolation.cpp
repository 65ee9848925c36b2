// Calls per second of the interpolation kernels (one point per call, as the
// dispatcher calls them) at d = 3, 5 and 7, and of the benefit-unit lookup.
// Each benchmark thread has its own scratch, as each solver thread does.
// Run: build/bench/bench_interpolation   (the counter "calls/s" sums threads)

#include <benchmark/benchmark.h>

#include <cmath>
#include <omp.h>
#include <random>
#include <vector>

#include "numerics/cubic_kernel.h"
#include "numerics/grid_lookup_unit.h"
#include "numerics/interpolation_dispatch.h"
#include "numerics/multilinear_kernel.h"
#include "numerics/nearest_node.h"

namespace {

constexpr int kPointCount = 4096;  // cycled, so the point stream stays in cache

struct Grid {
  int d = 0;
  std::vector<GridAxisRecord> axes;
  std::vector<double> values;
  std::vector<double> points;  // kPointCount x d, one point after the other
};

// d axes of n points on [0, 1]; smooth values; random points on the grid.
const Grid& grid_of(int d) {
  static Grid grids[8];
  Grid& g = grids[d];
  if (g.d == d) return g;
  const int n = d == 3 ? 16 : (d == 5 ? 8 : 6);
  g.d = d;
  std::size_t total = 1;
  for (int k = 0; k < d; ++k) g.axes.push_back(make_grid_axis(0.0, 1.0, n)), total *= n;
  g.values.resize(total);
  for (std::size_t e = 0; e < total; ++e) g.values[e] = 1.0 + std::sin(0.001 * e) + 0.0001 * e;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  g.points.resize(static_cast<std::size_t>(kPointCount) * d);
  for (double& x : g.points) x = unit(rng);
  return g;
}

template <typename Call>
void run_calls(benchmark::State& state, Call&& call) {
  std::size_t j = 0;
  double sink = 0.0;
  for (auto _ : state) {
    sink += call(j);
    j = (j + 1) % kPointCount;
  }
  benchmark::DoNotOptimize(sink);
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_Multilinear(benchmark::State& state) {
  const Grid& g = grid_of(static_cast<int>(state.range(0)));
  InterpolationScratch scratch(g.d);
  run_calls(state, [&](std::size_t j) {
    double r = 0.0;
    INTERP_LIN(g.values.data(), static_cast<int>(g.values.size()), g.d, g.axes.data(),
               &g.points[j * g.d], 1, &r, scratch);
    return r;
  });
}

void BM_Cubic(benchmark::State& state) {
  const Grid& g = grid_of(static_cast<int>(state.range(0)));
  InterpolationScratch scratch(g.d);
  run_calls(state, [&](std::size_t j) {
    double r = 0.0;
    INTERP_CUBIC(g.values.data(), static_cast<int>(g.values.size()), g.d, g.axes.data(), 1,
                 &g.points[j * g.d], 1, &r, scratch);
    return r;
  });
}

void BM_NearestNode(benchmark::State& state) {
  const Grid& g = grid_of(static_cast<int>(state.range(0)));
  InterpolationScratch scratch(g.d);
  run_calls(state, [&](std::size_t j) {
    double r = 0.0;
    interp_regular_grid_nd(g.values.data(), static_cast<int>(g.values.size()), g.d,
                           g.axes.data(), &g.points[j * g.d], 1, &r, scratch);
    return r;
  });
}

void BM_InterpPass(benchmark::State& state) {
  const Grid& g = grid_of(static_cast<int>(state.range(0)));
  InterpolationScratch scratch(g.d);
  std::vector<double> point(g.d);
  run_calls(state, [&](std::size_t j) {
    double r = 0.0;
    for (int k = 0; k < g.d; ++k) point[k] = g.points[j * g.d + k];
    INTERP_PASS(g.values.data(), static_cast<int>(g.values.size()), g.d, g.axes.data(), 1,
                point.data(), 1, &r, 0, 2, scratch);
    return r;
  });
}

// A working-age benefit unit: wealth (30 points), wage (10), personal pension
// (10) continuous; education (3), health (3), two wage offers (2, 2); one or
// two adults and one child group of 4 counts.
struct UnitFixture {
  static constexpr int kF = 9;
  GridLookupSettings settings;
  std::vector<GridAxisRecord> axes;
  std::vector<double> values;
  std::vector<double> states;  // kPointCount units, one state after the other

  UnitFixture() {
    auto& s = settings;
    s.ModelOptions(5) = 60;
    s.ModelOptions(18) = 1;
    s.ModelOptions(19) = 1;
    s.ModelOptions(26) = 1;
    s.ModelOptions(62) = 1;
    s.ModelOptions(45) = 1;
    s.HealthOptions(3) = 1;
    s.EmploymentOptions(3) = 1;
    s.EmploymentOptions(4) = 1;
    s.child_group_count = 1;
    s.earliest_pension_age = 62;
    s.latest_pension_age = 70;
    const int counts[kF] = {30, 10, 10, 2, 2, 3, 3, 2, 4};
    axes = {make_grid_axis(0, 500, 30), make_grid_axis(1, 50, 10), make_grid_axis(0, 300, 10),
            make_grid_axis(0, 1, 2),    make_grid_axis(0, 1, 2),   make_grid_axis(0, 2, 3),
            make_grid_axis(0, 2, 3),    make_grid_axis(0, 1, 2),   make_grid_axis(0, 3, 4)};
    std::size_t total = 1;
    for (int p = 0; p < kF; ++p) total *= counts[p];
    values.resize(total);
    for (std::size_t e = 0; e < total; ++e) values[e] = 1.0 + 0.001 * (e % 997);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> two(0, 1), three(1, 3), four(0, 3);
    for (int u = 0; u < kPointCount; ++u) {
      const double state[kF] = {500 * unit(rng), 1 + 49 * unit(rng), 300 * unit(rng),
                                    double(two(rng)), double(two(rng)),  double(three(rng)),
                                    double(three(rng)), double(1 + two(rng)), double(four(rng))};
      states.insert(states.end(), state, state + kF);
    }
  }
};

void BM_IntDisgrid(benchmark::State& state) {
  static const UnitFixture fixture;
  const int F = UnitFixture::kF;
  InterpolationScratch scratch(3);  // the three continuous positions
  const int method = static_cast<int>(state.range(0));
  run_calls(state, [&](std::size_t j) {
    double r = 0.0;
    INT_DISGRID(fixture.values.data(), static_cast<int>(fixture.values.size()), F,
                fixture.axes.data(), 1, &fixture.states[j * F], 1, &r, 40, 1, 0, method,
                fixture.settings, scratch);
    return r;
  });
}

// Build the fixtures before the threads start.
const bool kFixturesReady = (grid_of(3), grid_of(5), grid_of(7), true);



}  // namespace

BENCHMARK(BM_Multilinear)->Arg(3)->Arg(5)->Arg(7)->Iterations(1000000)->Threads(1)->ThreadPerCpu()->UseRealTime();
BENCHMARK(BM_Cubic)->Arg(3)->Arg(5)->Iterations(1000000)->Threads(1)->ThreadPerCpu()->UseRealTime();
BENCHMARK(BM_Cubic)->Arg(7)->Iterations(20000)->Threads(1)->ThreadPerCpu()->UseRealTime();
BENCHMARK(BM_NearestNode)->Arg(3)->Arg(5)->Arg(7)->Iterations(1000000)->Threads(1)->ThreadPerCpu()->UseRealTime();
BENCHMARK(BM_InterpPass)->Arg(3)->Arg(5)->Arg(7)->Iterations(1000000)->Threads(1)->ThreadPerCpu()->UseRealTime();
// Method 2 (multilinear) and 1 (cubic) over the three continuous positions.
BENCHMARK(BM_IntDisgrid)->Arg(2)->Arg(1)->Iterations(1000000)->Threads(1)->ThreadPerCpu()->UseRealTime();
