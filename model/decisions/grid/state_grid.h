#pragma once
// The job's state grid: for every age and state dimension the number of points
// and the bounds of the axis, the points of each age, how each age's discrete
// cells and points are dealt to the parallel tasks, and, kept beside them, what
// the queries of an age answer (they do not change within an age). Rebuilt by
// every AXES_SU, released with the job.

#include <array>
#include <cstdint>

#include "core/arrays.h"

// The candidate state dimensions in their fixed order: at every age the active
// ones take dimension indices 1, 2, ... in this order. The two per-child-group
// candidates take one dimension per group.
enum class GridCandidate : int {
  kWealth = 1,
  kWage,
  kFirstWageEffect,
  kSecondWageEffect,
  kOccupationalPension,
  kPersonalPension,
  kSelfEmploymentValue,
  kCp1Pension,
  kCp2PensionRights,
  kIsa,
  kEmploymentOptionValue,
  kTrainingTime,
  kBirthCohort,
  kWageOffer,
  kSpouseWageOffer,
  kChildDisability,
  kCarer,
  kDlastate,
  kHealth,
  kPublicSector,
  kSelfEmployment,
  kWageDiscontinuity,
  kStudent,
  kPensionParticipation,
  kContributionRate,
  kPensionTakeUp,
  kEducation,
  kAdults,
  kChildren,
};
inline constexpr int kGridCandidateCount = 29;
inline constexpr int kStateBoundSlots = 11;

// Per task (from 0) and age: the task's discrete cells and grid points.
struct TaskPointRanges {
  Array2<std::int64_t> last_cell, first_cell, point_offset, point_count;  // (task + 1, age)
};

// The four state-bounds vectors of one age, slot s at index s - 1.
struct StateBoundsOfAge {
  std::array<double, kStateBoundSlots> lower_now, upper_now, lower_next, upper_next;
};

struct StateGrid {
  // (age, component, dimension): component 1 points (0 = inactive), 2 lower, 3 upper.
  Array3<double> grid_axes;
  Vec1<std::int64_t> points_per_age;
  TaskPointRanges task_point_ranges;

  // (candidate, age): the first dimension the candidate takes at the age, 0
  // when it is inactive there (per-group candidates take consecutive ones).
  Array2<int> candidate_dimension;
  Vec1<int> active_dimension_count;  // dimensions with more than 0.1 points
  Vec1<StateBoundsOfAge> state_bounds;

  bool built() const { return !grid_axes.empty(); }
  int age_count() const { return static_cast<int>(grid_axes.extent(1)); }
  int dimension_count() const { return static_cast<int>(grid_axes.extent(3)); }
  void release() { *this = StateGrid{}; }
};
