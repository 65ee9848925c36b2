// UK tax functions 5 and 6 over many random units: calls from many threads
// at once give the serial results bit for bit, and the two functions agree
// wherever only the main pass runs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "tax_vars.h"
#include "uk56_example_units.h"

namespace {

using taxes_examples::PolicySet;
using taxes_examples::Unit;

// Also the stride of the flat result arrays: unit i owns the doubles from i * 20 to i * 20 + 19.
constexpr int kOutputs = 20;

// Every argument goes by pointer, so the counts need addresses; they are constant statics that
// concurrent calls only read. The caller provides room for kOutputs doubles.
void run_unit(const PolicySet& policy, const Unit& unit, double* outputs) {
  static const int input_count = taxes_examples::kInputs;
  static const int parameter_count = taxes_examples::kPolicy;
  static const int rows = taxes_examples::kRows;
  static const int output_count = kOutputs;
  TAX_VARS(&unit.age, &unit.year, &input_count, unit.inputs.data(), &parameter_count,
           policy.policy.data(), &rows, policy.table.data(), outputs, &output_count);
}

std::vector<Unit> random_units(int count) {
  // The fixed seed restarts the same sequence on each call, so a failing unit comes up again on
  // the next run.
  std::mt19937_64 rng(20260417);
  std::vector<Unit> units;
  units.reserve(count);
  for (int i = 0; i < count; ++i) units.push_back(taxes_examples::random_unit(rng));
  return units;
}

TEST(Uk56Threads, SixteenThreadsGiveTheSerialResults) {
  const std::vector<Unit> units = random_units(100000);
  const int unit_count = static_cast<int>(units.size());
  for (double regime : {5.0, 6.0}) {
    const PolicySet policy = taxes_examples::example_policy(regime);
    std::vector<double> serial(units.size() * kOutputs);
    for (int i = 0; i < unit_count; ++i) run_unit(policy, units[i], &serial[i * kOutputs]);

    // Filled with -1 where serial starts at 0, so a slot that neither run writes fails the
    // comparison.
    std::vector<double> parallel(units.size() * kOutputs, -1.0);
    constexpr int kThreads = 16;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is copied because the loop changes it while threads run; the rest is shared by reference
      // and outlives the join.
      threads.emplace_back([&, t] {
        // Thread 3 takes units 3, 19, 35 and so on. No index falls to two threads, so the writes
        // need no lock.
        for (int i = t; i < unit_count; i += kThreads) {
          run_unit(policy, units[i], &parallel[i * kOutputs]);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(double)), 0)
        << "tax function " << regime;
  }
}

TEST(Uk56Threads, SixEqualsFiveWhereOnlyTheMainPassRuns) {
  const std::vector<Unit> units = random_units(20000);
  const PolicySet five = taxes_examples::example_policy(5.0);
  const PolicySet six = taxes_examples::example_policy(6.0);
  int compared = 0;
  int differ_elsewhere = 0;
  for (const Unit& unit : units) {
    double out5[kOutputs];
    double out6[kOutputs];
    run_unit(five, unit, out5);
    run_unit(six, unit, out6);
    const Unit& u = unit;
    // Mirrors the choice of passes in uk56_tax_benefit_unit: at 63 with nobody working the second
    // pass runs too, at 61 it does not.
    const bool nobody_works = std::lround(u.inputs[0]) + std::lround(u.inputs[1]) == 0;
    // The example's second-pass ages are 65 and 62.
    const bool main_only = u.age < std::lround(u.inputs[23]) && !(nobody_works && u.age >= 62);
    if (main_only) {
      ++compared;
      for (int k = 0; k < kOutputs; ++k) {
        EXPECT_DOUBLE_EQ(out5[k], out6[k]) << "unit aged " << u.age << ", output " << k + 1;
      }
    } else if (std::memcmp(out5, out6, sizeof out5) != 0) {
      ++differ_elsewhere;
    }
  }
  // Keeps the test from passing with hardly any units compared.
  EXPECT_GT(compared, 5000);
  // The later passes see children and childcare under 6 only: some units differ.
  EXPECT_GT(differ_elsewhere, 0);
}

}  // namespace
