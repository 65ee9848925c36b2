#pragma once
// Fixed-size records that the per-unit step of the simulation passes to the
// event routines of one unit: the unit's step record (13 reals, cleared per
// unit and period) and the state bounds of the simulated age (44 reals: lower
// and upper bounds at the age, then lower and upper bounds at the next age,
// 11 state dimensions each). Both live on the stack of the calling thread.

#include <array>

#include "core/arrays.h"
#include "core/job.h"

template <int N>
struct FixedRecord {
  std::array<double, N> values{};
  double& operator()(int k) {
    MODEL_BOUNDS_ASSERT(k >= 1 && k <= N);
    return values[static_cast<std::size_t>(k - 1)];
  }
  double operator()(int k) const {
    MODEL_BOUNDS_ASSERT(k >= 1 && k <= N);
    return values[static_cast<std::size_t>(k - 1)];
  }
};

using UnitStepRecord = FixedRecord<13>;
using StateBoundsRecord = FixedRecord<44>;

// Offsets of the four 11-element blocks of a StateBoundsRecord.
inline constexpr int kLowerNow = 0;
inline constexpr int kUpperNow = 11;
inline constexpr int kLowerNext = 22;
inline constexpr int kUpperNext = 33;

// The bounds record of an age index from the job's state grid. Stops fatally
// when the grid holds no bounds for that age.
StateBoundsRecord state_bounds_record(const Job& job, int age_idx);
