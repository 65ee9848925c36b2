#pragma once
// The option switches that decide which state dimensions exist, one
// predicate per switch. The state grid, its queries, the state layout and the
// cell state of the expectations, and the grid lookups all test a switch
// through these functions, so a value between two thresholds (0.3, say) can
// never give the grid one set of dimensions and a reader another.
//
// Each takes any options holder with the job's record names as members whose
// element k is `(k)`: the job's own records or the copies the grid lookups
// take once per job.

#include "core/nint.h"

namespace state_switch {

// ModelOptions.
template <class O> bool occupational_pension(const O& o) { return o.ModelOptions(11) > 0.1; }
template <class O> bool personal_pension(const O& o) { return o.ModelOptions(26) > 0.1; }
template <class O> bool adults(const O& o) { return o.ModelOptions(18) > 0.1; }
// Children are family dimensions: they need the number of adults as well.
template <class O> bool children(const O& o) { return adults(o) && o.ModelOptions(19) > 0.1; }
template <class O> bool training(const O& o) { return o.ModelOptions(64) > 0.1; }
template <class O> bool risky_investment(const O& o) { return o.ModelOptions(33) > 0.1; }
template <class O> bool isa(const O& o) { return o.ModelOptions(47) > 0.5; }
template <class O> bool health(const O& o) { return o.ModelOptions(45) > 0.5; }
template <class O> bool education(const O& o) { return o.ModelOptions(62) > 0.5; }

// WageEquationParameters: the estimated wage equation and its two
// individual effects.
template <class O> bool estimated_wage_equation(const O& o) {
  return o.WageEquationParameters(1) >= 0.5;
}
template <class O> bool first_wage_effect(const O& o) {
  return estimated_wage_equation(o) && o.WageEquationParameters(4) > 0.5;
}
template <class O> bool second_wage_effect(const O& o) {
  return estimated_wage_equation(o) && o.WageEquationParameters(2) > 0.5;
}

// PensionOptions. The no-annuity test is "below 0.5" and the fixed-term test
// "at least 0.5": exactly 0.5 is neither an annuity nor no annuity.
template <class O> bool annuity(const O& o) { return o.PensionOptions(156) > 0.5; }
template <class O> bool no_annuity(const O& o) { return o.PensionOptions(156) < 0.5; }
template <class O> bool fixed_term_annuity(const O& o) { return o.PensionOptions(157) >= 0.5; }
template <class O> bool cp1_pension(const O& o) { return o.PensionOptions(21) > 0.5; }
template <class O> bool pension_participation(const O& o) { return o.PensionOptions(20) > 0.5; }
template <class O> bool contribution_rate(const O& o) { return o.PensionOptions(14) > 0.5; }

// EmploymentOptions. Element 12 is compared from both sides: below 0.5 the
// wage penalty and pension take-up are apart, above 0.5 one state, and
// exactly 0.5 is neither.
template <class O> bool wage_offer(const O& o) { return o.EmploymentOptions(3) > 0.1; }
template <class O> bool spouse_wage_offer(const O& o) {
  return wage_offer(o) && o.EmploymentOptions(4) > 0.1;
}
template <class O> bool public_sector(const O& o) { return o.EmploymentOptions(7) > 0.5; }
template <class O> bool wage_discontinuity(const O& o) { return o.EmploymentOptions(8) > 0.5; }
template <class O> bool penalty_apart_from_take_up(const O& o) {
  return o.EmploymentOptions(12) < 0.5;
}
template <class O> bool penalty_with_take_up(const O& o) { return o.EmploymentOptions(12) > 0.5; }

// SelfEmploymentOptions.
template <class O> bool self_employment(const O& o) { return o.SelfEmploymentOptions(1) > 0.5; }
template <class O> bool self_employment_value(const O& o) {
  return o.SelfEmploymentOptions(1) * o.SelfEmploymentOptions(3) > 0.5;
}

// HealthOptions.
template <class O> bool child_disability(const O& o) { return o.HealthOptions(6) > 0.5; }
template <class O> bool carer(const O& o) { return o.HealthOptions(5) > 0.5; }
template <class O> bool dlastate(const O& o) { return o.HealthOptions(4) > 0.5; }
template <class O> bool health_at_young_ages(const O& o) { return o.HealthOptions(3) > 0.5; }
// Health is a state of the age (in years): above HealthOptions 7, or at every
// age. Where it is not, every adult holds health 1, which stands for no
// health at all, so no rule tied to a health state may read it.
template <class O> bool health_is_state_at(const O& o, int age) {
  return health(o) && (age > nint(o.HealthOptions(7)) || health_at_young_ages(o));
}

// EducationOptions and PolicyParameters.
template <class O> bool student(const O& o) { return o.EducationOptions(6) > 0.5; }
template <class O> bool pension_take_up_decision(const O& o) {
  return o.PolicyParameters(44) > 0.5;
}
// The pension take-up state of its own: a decision, apart from the penalty.
template <class O> bool pension_take_up_state(const O& o) {
  return pension_take_up_decision(o) && penalty_apart_from_take_up(o);
}

// SimulationFrameOptions: more than one birth cohort.
template <class O> bool several_cohorts(const O& o) {
  return o.SimulationFrameOptions(12) > 1.5;
}

// GridOptions: a money axis is held as ln(x + shift) when its switch is
// above 0.1.
template <class O> bool log_axis(const O& o, int switch_element) {
  return o.GridOptions(switch_element) > 0.1;
}

}  // namespace state_switch
