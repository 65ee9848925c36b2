#pragma once
// How the analyses read the stored employment of an adult (`emp1`, `emp2`).
// With part-time work modelled (EmploymentOptions element 2) the value is a
// level from 0 (not employed) through 1 (part time) to 2 (full time), a
// fraction mixing the two neighbouring levels; with hours fractions (element
// 22) it is the option number 0..n-1 (n = element 23), brought to the same
// 0-2 scale. A job with neither has no part-time state: the value is the
// share of full-time work, 0 to 1, and is never a part-time level.

#include "core/option_record.h"

inline bool employment_without_part_time(const OptionRecord& eo) {
  return !(eo(2) > 0.5) && !(eo(22) > 0.5);
}

// The 0-2 level of a stored value in a job with a part-time state.
inline double employment_level(double e, const OptionRecord& eo) {
  if (eo(2) > 0.5) return e;
  return 2.0 * e / (eo(23) - 1.0);
}
