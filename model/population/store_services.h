#pragma once
// Queries of other subsystems that the store's operations make, taken as
// callables so that the store does not depend on how those subsystems hold
// their data.

#include <functional>

#include "core/arrays.h"

// What the age-and-pension-age utility gives for an age index and a cohort
// position: the age, the calendar year at that age, and the pensionable age of
// the cohort under the first pension-age schedule with the number (1 to 7) of
// the schedule step that fixed it.
struct CohortPensionAge {
  int age = 0;
  int year = 0;
  int pension_age = 0;
  int pension_age_rule = 0;
};
using CohortPensionAgeQuery = std::function<CohortPensionAge(int age_idx, double cohort_position)>;

// State-grid bounds of one age index: 11 lower and 11 upper bounds, one per
// state dimension, -999 where the dimension is not in use.
inline constexpr int kStateDimensions = 11;
using StateBoundsQuery = std::function<void(int age_idx, Vec1<double>& lower, Vec1<double>& upper)>;

struct Job;

// The job's own answer: the age-and-pension-age utility on the job's options.
CohortPensionAgeQuery cohort_pension_ages_of(const Job& job);
