// UK tax functions 5 and 6 keep the values built from a parameter set in the
// calling thread between calls. A call after any change of a table cell, a
// policy parameter, the year or an uprating factor, made in place as the
// budget search and the experiments make it, gives bit for bit what a thread
// that never saw the old values gives; threads that alternate between
// parameter sets give the serial results.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tax_vars.h"
#include "uk56_example_units.h"

namespace {

using taxes_examples::PolicySet;
using taxes_examples::Unit;

constexpr int kOutputs = 20;

struct Outputs {
  double value[kOutputs];
  bool operator==(const Outputs& o) const { return std::memcmp(value, o.value, sizeof value) == 0; }
};

Outputs run_unit(const PolicySet& policy, const Unit& unit) {
  const int input_count = taxes_examples::kInputs;
  const int parameter_count = taxes_examples::kPolicy;
  const int rows = taxes_examples::kRows;
  const int output_count = kOutputs;
  Outputs out;
  TAX_VARS(&unit.age, &unit.year, &input_count, unit.inputs.data(), &parameter_count,
           policy.policy.data(), &rows, policy.table.data(), out.value, &output_count);
  return out;
}

// The result on a thread of its own, which has kept nothing from other calls.
Outputs run_on_new_thread(const PolicySet& policy, const Unit& unit) {
  Outputs out;
  std::thread([&] { out = run_unit(policy, unit); }).join();
  return out;
}

// Units that run each pass: the worst case (every mixture) and a couple
// with children of working age, then random units of working age, past the
// working-age limit, and between the example's second-pass age 62 and that
// limit with nobody in work, where the pension ages decide the passes.
std::vector<Unit> test_units() {
  std::vector<Unit> units = {taxes_examples::worst_case_unit(),
                             taxes_examples::couple_with_children()};
  enum Kind { kWorkingAge, kPastLimit, kSecondPass, kKinds };
  bool found[kKinds] = {};
  std::mt19937_64 rng(20261217);
  while (!(found[kWorkingAge] && found[kPastLimit] && found[kSecondPass])) {
    const Unit u = taxes_examples::random_unit(rng);
    const double limit = u.inputs[23];
    const bool nobody_works = u.inputs[0] + u.inputs[1] < 0.5;
    const Kind kind = u.age >= limit                ? kPastLimit
                      : nobody_works && u.age >= 62 ? kSecondPass
                                                    : kWorkingAge;
    if (found[kind]) continue;
    found[kind] = true;
    units.push_back(u);
  }
  return units;
}

// A change that moves flags, thresholds, rates and amounts alike.
double changed(double v) { return v * 1.5 + 1.0; }

// Makes a change in place, calls after a call with the old values on this
// thread, undoes it, and compares with a fresh thread's result.
void expect_change_seen(PolicySet& policy, Unit& unit, double& cell, const std::string& what) {
  const double old_value = cell;
  const Outputs before = run_unit(policy, unit);
  cell = changed(old_value);
  const Outputs after = run_unit(policy, unit);
  const Outputs fresh = run_on_new_thread(policy, unit);
  cell = old_value;
  EXPECT_TRUE(after == fresh) << what << ", unit aged " << unit.age;
  // Back to the old values, the old result comes back.
  EXPECT_TRUE(run_unit(policy, unit) == before) << what << " undone, unit aged " << unit.age;
}

TEST(Uk56KeptSchedule, EveryChangeBetweenCallsIsSeen) {
  std::vector<Unit> units = test_units();
  int changes_that_matter = 0;
  for (double regime : {5.0, 6.0}) {
    PolicySet policy = taxes_examples::example_policy(regime);
    for (Unit& unit : units) {
      const Outputs base = run_unit(policy, unit);
      auto count_if_matters = [&](double& cell) {
        const double old_value = cell;
        cell = changed(old_value);
        changes_that_matter += !(run_on_new_thread(policy, unit) == base);
        cell = old_value;
      };
      for (int column = 1; column <= 3; ++column) {
        for (int row = 1; row <= taxes_examples::kRows; ++row) {
          const std::string what = "table row " + std::to_string(row) + " column " +
                                   std::to_string(column) + ", regime " + std::to_string(regime);
          expect_change_seen(policy, unit, policy.T(row, column), what);
          if (column == 1 && row == 6) count_if_matters(policy.T(row, column));
        }
      }
      // Not the country or the tax function: they choose the routine itself.
      for (int k = 1; k <= taxes_examples::kPolicy; ++k) {
        if (k == 8 || k == 15) continue;
        expect_change_seen(
            policy, unit, policy.P(k),
            "policy parameter " + std::to_string(k) + ", regime " + std::to_string(regime));
      }
      for (int k = 109; k <= 112; ++k) {
        expect_change_seen(policy, unit, unit.s(k),
                           "uprating factor in input " + std::to_string(k));
        count_if_matters(unit.s(k));
      }
      const int year = unit.year;
      for (int other_year : {year - 1, year + 1}) {
        run_unit(policy, unit);
        unit.year = other_year;
        const Outputs after = run_unit(policy, unit);
        EXPECT_TRUE(after == run_on_new_thread(policy, unit)) << "year " << other_year;
        unit.year = year;
      }
    }
  }
  // The changes reach the results: the comparisons above can fail.
  EXPECT_GT(changes_that_matter, 0);
}

// Budget-search style: each thread alternates between two tax rates and two
// regimes in its own order, and gets the serial results.
TEST(Uk56KeptSchedule, ThreadsAlternatingParameterSetsGiveTheSerialResults) {
  std::vector<PolicySet> sets;
  for (double regime : {5.0, 6.0}) {
    for (double rate_shift : {0.0, 0.01}) {
      PolicySet p = taxes_examples::example_policy(regime);
      p.P(67) = rate_shift;
      sets.push_back(p);
    }
  }
  std::mt19937_64 rng(77);
  std::vector<Unit> units;
  for (int i = 0; i < 2000; ++i) units.push_back(taxes_examples::random_unit(rng));
  constexpr int kThreads = 8;
  const int set_count = static_cast<int>(sets.size());
  const int calls = static_cast<int>(units.size()) * set_count;
  // A thread takes every eighth call: the set moves on at each of its calls.
  auto call_of = [&](int call_idx) {
    return run_unit(sets[(call_idx + call_idx / kThreads) % set_count],
                    units[call_idx / set_count]);
  };
  std::vector<Outputs> serial(calls);
  for (int call_idx = 0; call_idx < calls; ++call_idx) serial[call_idx] = call_of(call_idx);

  std::vector<Outputs> parallel(calls);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads walk their share backwards, so each call follows other calls.
      const int last = t + (calls - 1 - t) / kThreads * kThreads;
      for (int k = 0; t + k * kThreads < calls; ++k) {
        const int call_idx = t % 2 == 0 ? t + k * kThreads : last - k * kThreads;
        parallel[call_idx] = call_of(call_idx);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int call_idx = 0; call_idx < calls; ++call_idx) {
    ASSERT_TRUE(serial[call_idx] == parallel[call_idx]) << "call " << call_idx;
  }
  // The rate shift reaches the results.
  int differ = 0;
  for (const Unit& unit : units) differ += !(run_unit(sets[0], unit) == run_unit(sets[1], unit));
  EXPECT_GT(differ, 100);
}

}  // namespace
