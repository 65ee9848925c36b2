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

// A single adult of 85 in the highest health state with savings income in
// the third savings band: the last rows of each column the values are built
// from (the savings amount, the disability weights from the working-age
// limit on, the winter payment from 80) reach the result.
Unit pensioner_at_the_table_ends() {
  Unit u = taxes_examples::base_unit();
  u.age = 85;
  u.s(24) = 65;
  u.s(19) = 1;
  u.s(7) = 30;
  u.s(15) = 1000;
  u.s(85) = 1;
  for (int k = 87; k <= 106; ++k) u.s(k) = 0;
  u.s(96) = 1;
  u.s(97) = 1;
  return u;
}

// Units that run each pass: the worst case (every mixture) and a couple with
// children of working age, the pensioner above, then random units of working
// age, past the working-age limit, and between the example's second-pass age
// 62 and that limit with nobody in work, where the pension ages decide the
// passes.
std::vector<Unit> test_units() {
  std::vector<Unit> units = {taxes_examples::worst_case_unit(),
                             taxes_examples::couple_with_children(), pensioner_at_the_table_ends()};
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

// A change made in place by `set(true)` and undone by `set(false)`. On this
// thread each unit is called with the old values, then with the new, which
// must give what a fresh thread gives with the new values; undone, the old
// result comes back. Returns how many units' results the change moves.
int expect_change_seen(const PolicySet& policy, const std::vector<Unit>& units,
                       const std::function<void(bool)>& set, const std::string& what) {
  const std::size_t count = units.size();
  std::vector<Outputs> fresh(count);
  set(true);
  std::thread([&] {
    for (std::size_t unit_idx = 0; unit_idx < count; ++unit_idx)
      fresh[unit_idx] = run_unit(policy, units[unit_idx]);
  }).join();
  int moved = 0;
  for (std::size_t unit_idx = 0; unit_idx < count; ++unit_idx) {
    const Unit& unit = units[unit_idx];
    set(false);
    const Outputs before = run_unit(policy, unit);
    set(true);
    const Outputs after = run_unit(policy, unit);
    EXPECT_TRUE(after == fresh[unit_idx]) << what << ", unit aged " << unit.age;
    set(false);
    EXPECT_TRUE(run_unit(policy, unit) == before) << what << " undone, unit aged " << unit.age;
    moved += !(after == before);
  }
  set(false);
  return moved;
}

TEST(Uk56KeptSchedule, EveryChangeBetweenCallsIsSeen) {
  std::vector<Unit> units = test_units();
  int moved = 0;
  for (double regime : {5.0, 6.0}) {
    PolicySet policy = taxes_examples::example_policy(regime);
    const std::string in_regime = ", regime " + std::to_string(static_cast<int>(regime));
    auto change_of = [](double& cell) {
      return [&cell, old_value = cell](bool changed_value) {
        cell = changed_value ? changed(old_value) : old_value;
      };
    };
    for (int column = 1; column <= 3; ++column) {
      for (int row = 1; row <= taxes_examples::kRows; ++row) {
        moved += expect_change_seen(
            policy, units, change_of(policy.T(row, column)),
            "table row " + std::to_string(row) + " column " + std::to_string(column) + in_regime);
      }
    }
    // Not the country or the tax function: they choose the routine itself.
    for (int k = 1; k <= taxes_examples::kPolicy; ++k) {
      if (k == 8 || k == 15) continue;
      moved += expect_change_seen(policy, units, change_of(policy.P(k)),
                                  "policy parameter " + std::to_string(k) + in_regime);
    }
    for (int k = 109; k <= 112; ++k) {
      const std::vector<Unit> old_units = units;
      auto set = [&](bool changed_value) {
        for (std::size_t unit_idx = 0; unit_idx < units.size(); ++unit_idx) {
          const double old_value = old_units[unit_idx].inputs[k - 1];
          units[unit_idx].s(k) = changed_value ? changed(old_value) : old_value;
        }
      };
      moved += expect_change_seen(policy, units, set,
                                  "uprating factor in input " + std::to_string(k) + in_regime);
    }
    for (int shift : {-1, 1}) {
      std::vector<int> old_years;
      for (const Unit& unit : units) old_years.push_back(unit.year);
      auto set = [&](bool changed_value) {
        for (std::size_t unit_idx = 0; unit_idx < units.size(); ++unit_idx)
          units[unit_idx].year = old_years[unit_idx] + (changed_value ? shift : 0);
      };
      moved += expect_change_seen(policy, units, set,
                                  "year shifted by " + std::to_string(shift) + in_regime);
    }
  }
  // The changes reach the results: the comparisons above can fail.
  EXPECT_GT(moved, 100);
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
