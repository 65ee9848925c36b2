// TAX_VARS per regime: calls per second for a deterministic single adult, a
// couple with children and the worst-case unit (every mixture fractional,
// ten health states per adult). Every UK tax function runs on one thread and
// on every core at once: each thread keeps its own unit and parameter sets.
// UK tax functions 5 and 6 also run with a tax rate that changes at every
// call, so that each call builds its parameter values afresh.

#include <benchmark/benchmark.h>

#include <thread>

#include "tax_vars.h"
#include "uk56_example_units.h"

namespace {

using taxes_examples::PolicySet;
using taxes_examples::Unit;

enum UnitKind { kSingleAdult, kCoupleWithChildren, kWorstCase };

Unit make_unit(int kind) {
  switch (kind) {
    case kSingleAdult: return taxes_examples::single_adult_in_work();
    case kCoupleWithChildren: return taxes_examples::couple_with_children();
    default: return taxes_examples::worst_case_unit();
  }
}

const char* unit_label(int kind) {
  switch (kind) {
    case kSingleAdult: return "single adult";
    case kCoupleWithChildren: return "couple with children";
    default: return "worst case";
  }
}

void BM_TaxVars(benchmark::State& state) {
  const double regime = static_cast<double>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const PolicySet policy = taxes_examples::example_policy(regime);
  const Unit unit = make_unit(kind);
  const int input_count = taxes_examples::kInputs;
  const int parameter_count = taxes_examples::kPolicy;
  const int rows = taxes_examples::kRows;
  const int output_count = 20;
  double outputs[20];
  for (auto _ : state) {
    TAX_VARS(&unit.age, &unit.year, &input_count, unit.inputs.data(), &parameter_count,
             policy.policy.data(), &rows, policy.table.data(), outputs, &output_count);
    benchmark::DoNotOptimize(outputs);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(unit_label(kind));
}

void BM_TaxVarsRateChangingEveryCall(benchmark::State& state) {
  const double regime = static_cast<double>(state.range(0));
  PolicySet policy = taxes_examples::example_policy(regime);
  const Unit unit = taxes_examples::single_adult_in_work();
  const int input_count = taxes_examples::kInputs;
  const int parameter_count = taxes_examples::kPolicy;
  const int rows = taxes_examples::kRows;
  const int output_count = 20;
  double outputs[20];
  int call = 0;
  for (auto _ : state) {
    policy.P(67) = (++call % 2) * 0.01;  // the rate shift of every band
    TAX_VARS(&unit.age, &unit.year, &input_count, unit.inputs.data(), &parameter_count,
             policy.policy.data(), &rows, policy.table.data(), outputs, &output_count);
    benchmark::DoNotOptimize(outputs);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("single adult, rate changing");
}

void serial_regimes(benchmark::internal::Benchmark* b) {
  for (int regime : {1, 2, 3, 4, 5, 6}) {
    for (int kind : {kSingleAdult, kCoupleWithChildren, kWorstCase}) b->Args({regime, kind});
  }
}

void parallel_regimes(benchmark::internal::Benchmark* b) {
  for (int regime : {1, 2, 3, 4, 5, 6}) {
    for (int kind : {kSingleAdult, kCoupleWithChildren, kWorstCase}) b->Args({regime, kind});
  }
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  b->Threads(cores > 0 ? cores : 1)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_TaxVars)->ArgNames({"regime", "unit"})->Apply(serial_regimes);
BENCHMARK(BM_TaxVars)->ArgNames({"regime", "unit"})->Apply(parallel_regimes);
BENCHMARK(BM_TaxVarsRateChangingEveryCall)->ArgName("regime")->Arg(5)->Arg(6);
