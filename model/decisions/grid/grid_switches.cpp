/*
 * Turns a job's options into the flags and log-axis pairs that describe its state dimensions.
 * Nearly all thresholds stay in the state_switch predicates, so the grid and its readers cannot
 * drift apart. The result is a snapshot: later option changes do not reach it.
 */
#include "decisions/grid/grid_switches.h"

#include "numerics/state_switches.h"

namespace {

// The shift is copied even when the switch is off, so readers must look at the on flag first.
LogAxis log_axis(const JobOptions& o, int switch_element, int shift_element) {
  return {state_switch::log_axis(o, switch_element), o.GridOptions(shift_element)};
}

}  // namespace

GridSwitches::GridSwitches(const Job& job) {
  const JobOptions& o = job.options;
  const OptionRecord& W = o.WageEquationParameters;

  namespace sw = state_switch;
  // The flags have no default values, so a new one must also be assigned in this constructor or it
  // stays indeterminate.
  occupational_pension_modelled = sw::occupational_pension(o);
  personal_pension_modelled = sw::personal_pension(o);
  adults_modelled = sw::adults(o);
  children_modelled = sw::children(o);
  training_modelled = sw::training(o);
  risky_investment = sw::risky_investment(o);
  wage_offer = sw::wage_offer(o);
  spouse_wage_offer = sw::spouse_wage_offer(o);

  isa_modelled = sw::isa(o);
  health_modelled = sw::health(o);
  education_modelled = sw::education(o);
  estimated_wage_equation = sw::estimated_wage_equation(o);
  first_wage_effect = sw::first_wage_effect(o);
  second_wage_effect = sw::second_wage_effect(o);
  // Tested here directly; exactly 0.5 counts as on.
  wage_profile_from_table = W(24) >= 0.5;
  annuity = sw::annuity(o);
  no_annuity = sw::no_annuity(o);
  fixed_term_annuity = sw::fixed_term_annuity(o);
  cp1_pension = sw::cp1_pension(o);
  pension_participation = sw::pension_participation(o);
  contribution_rate = sw::contribution_rate(o);
  self_employment_value = sw::self_employment_value(o);
  self_employment = sw::self_employment(o);
  public_sector = sw::public_sector(o);
  wage_discontinuity = sw::wage_discontinuity(o);
  penalty_apart_from_take_up = sw::penalty_apart_from_take_up(o);
  penalty_with_take_up = sw::penalty_with_take_up(o);
  child_disability = sw::child_disability(o);
  carer = sw::carer(o);
  dlastate = sw::dlastate(o);
  health_at_young_ages = sw::health_at_young_ages(o);
  student = sw::student(o);
  pension_take_up_decision = sw::pension_take_up_decision(o);
  pension_take_up_state = sw::pension_take_up_state(o);
  several_cohorts = sw::several_cohorts(o);

  // The distance from switch to shift element varies between one and two, so a pair cannot be
  // derived from its switch.
  wage_log = log_axis(o, 1, 3);
  wealth_log = log_axis(o, 2, 4);
  isa_log = log_axis(o, 7, 8);
  self_employment_value_log = log_axis(o, 9, 10);
  personal_pension_log = log_axis(o, 11, 13);
  occupational_pension_log = log_axis(o, 14, 16);
  employment_option_value_log = log_axis(o, 17, 18);
}
