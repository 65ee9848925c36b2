// Every regime over many random units: calls from eight threads at once, each
// thread taking its units in its own order, give the serial results bit for
// bit. The routines that keep a unit and a parameter set between the layers
// of a call keep them per thread, so calls neither wait for nor disturb each
// other, and no call's result depends on the calls before it.

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "regime_policies.h"
#include "tax_vars.h"

namespace {

using taxes_examples::PolicySet;
using taxes_examples::Unit;

constexpr int kOutputs = 20;
constexpr int kThreads = 8;
constexpr int kUnitsPerRegime = 20000;

void run_unit(const PolicySet& policy, const Unit& unit, double* outputs) {
  const int input_count = taxes_examples::kInputs;
  const int parameter_count = taxes_examples::kPolicy;
  const int rows = taxes_examples::kRows;
  const int output_count = kOutputs;
  TAX_VARS(&unit.age, &unit.year, &input_count, unit.inputs.data(), &parameter_count,
           policy.policy.data(), &rows, policy.table.data(), outputs, &output_count);
}

TEST(TaxVarsThreads, EightThreadsGiveTheSerialResultsInEveryRegime) {
  std::mt19937_64 rng(20261217);
  std::vector<Unit> units;
  units.reserve(kUnitsPerRegime);
  for (int unit_idx = 0; unit_idx < kUnitsPerRegime; ++unit_idx)
    units.push_back(taxes_examples::random_unit(rng));

  for (const taxes_testing::Regime& regime : taxes_testing::kRegimes) {
    const PolicySet policy = taxes_testing::policy_of(regime);
    std::vector<double> serial(units.size() * kOutputs);
    for (int unit_idx = 0; unit_idx < kUnitsPerRegime; ++unit_idx)
      run_unit(policy, units[unit_idx], &serial[unit_idx * kOutputs]);

    // Odd threads walk their share backwards, so each unit follows other
    // units than it did in the serial run.
    std::vector<double> parallel(units.size() * kOutputs, -1.0);
    std::latch start(kThreads);  // every thread calls from the start on
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        const int last = t + (kUnitsPerRegime - 1 - t) / kThreads * kThreads;
        for (int k = 0; t + k * kThreads < kUnitsPerRegime; ++k) {
          const int unit_idx = t % 2 == 0 ? t + k * kThreads : last - k * kThreads;
          run_unit(policy, units[unit_idx], &parallel[unit_idx * kOutputs]);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(double)), 0)
        << regime.name;

    // The units are not all alike: net incomes differ across them.
    int distinct = 0;
    for (int unit_idx = 1; unit_idx < kUnitsPerRegime; ++unit_idx)
      distinct += serial[unit_idx * kOutputs] != serial[(unit_idx - 1) * kOutputs];
    EXPECT_GT(distinct, kUnitsPerRegime / 2) << regime.name;
  }
}

}  // namespace
