#pragma once
// The rules by which the decisions at a unit's state turn interpolated
// quantities into the unit's records, and the one decision taken without the
// solution: the fixed employment rule.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

// The age from which the fixed rule has the unit's adults out of work: the
// unit's state pension age (record element 10), or AnalysisOptions 31 when
// AnalysisOptions 26 rounds to 1.
int fixed_rule_exit_age(const JobOptions& o, const UnitPeriodRecord& record);

// The employment code of full-time work: the last hours category when
// employment is chosen by hours categories (EmploymentOptions 22), else
// 1 + EmploymentOptions 2.
double full_employment_code(const JobOptions& o);

// emp1 and emp2 at column c by the fixed rule: nobody works from the exit age
// on; before it the adults work full time where they hold a wage offer (the
// partner's only in a couple).
void apply_fixed_employment_rule(Job& job, std::int32_t row, std::int32_t p, std::int32_t c,
                                 const UnitPeriodRecord& record);

// The pension is taken up at the current age when the interpolated take-up
// lies above 0.95.
inline bool pension_taken_up(double interpolated_take_up) { return interpolated_take_up > 0.95; }

// How the unit's contribution rate of a working age is set.
enum class ContributionRateRule {
  kZero,               // rates are not chosen, or not solved at this age
  kInterpolateCubic,   // the variant of PensionOptions 13, cubic permitted
  kInterpolateLinear,  // the variant of PensionOptions 12
  kKeep,               // a reduced-form rate is in force
};
ContributionRateRule contribution_rate_rule(const JobOptions& o, bool rate_vector_exists);

// A chosen rate above the highest allowed (PensionOptions 28) is held at it.
inline double capped_contribution_rate(const JobOptions& o, double interpolated_rate) {
  return interpolated_rate < o.PensionOptions(28) ? interpolated_rate : o.PensionOptions(28);
}
