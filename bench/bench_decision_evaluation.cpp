// Decision evaluations per second at a grid point of two out-turns: the first
// call of a point (every block), a trial that changes only the risky share
// (every cache restored, one tax call per node) and one that changes only
// the contribution rate (partial evaluation of the points).

#include <benchmark/benchmark.h>

#include "decisions/budget/decision_test_support.h"

namespace {

struct BenchPoint {
  DecisionTestPoint p;
  BenchPoint() {
    JobOptions& o = p.t.options();
    o.ModelOptions(47) = 1, o.ModelOptions(26) = 1, o.PensionOptions(156) = 1;
    o.ExpectationOptions(26) = 1.03, o.ExpectationOptions(27) = 0.1;
    o.ExpectationOptions(8) = 1.1, o.ExpectationOptions(9) = 0.2;
    o.PensionOptions(32) = 100, o.PensionOptions(33) = 1000, o.PensionOptions(29) = 75;
    p.ctx.layout.now.isa = 2, p.ctx.layout.now.wage = 3, p.ctx.layout.now.pp = 4;
    p.state = {5.0, 2.0, 10.0, 20.0};
    p.prepare();
    Vec1<std::int32_t>& is = p.work.int_state;
    is(int_slot::kFlagA) = is(int_slot::kFlagB) = is(int_slot::kFlagC) = 1;
    is(int_slot::kContributionRegime) = 1;
  }
  void call(double a, double c, int first_call, int changed_a) {
    const double choices[4] = {0.0, a, 0.5, c};
    int status = 0;
    EXPECTATIONS_ADJUST(p.ctx, 4, choices, p.work, first_call, changed_a, 0, 0, status);
  }
};

void BM_FirstCall(benchmark::State& state) {
  BenchPoint b;
  for (auto _ : state) b.call(0.05, 0.3, 1, 0);
}
BENCHMARK(BM_FirstCall);

void BM_RiskyShareTrial(benchmark::State& state) {
  BenchPoint b;
  b.call(0.05, 0.3, 1, 0);
  double c = 0.3;
  for (auto _ : state) b.call(0.05, c = 1.0 - c, 0, 0);
}
BENCHMARK(BM_RiskyShareTrial);

void BM_ContributionRateTrial(benchmark::State& state) {
  BenchPoint b;
  b.call(0.05, 0.3, 1, 0);
  double a = 0.05;
  for (auto _ : state) b.call(a = 0.1 - a, 0.3, 0, 1);
}
BENCHMARK(BM_ContributionRateTrial);

}  // namespace
