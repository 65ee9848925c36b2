#include "decisions/grid/grid_switches.h"

namespace {

LogAxis log_axis(const OptionRecord& G, int switch_element, int shift_element) {
  return {G(switch_element) > 0.1, G(shift_element)};
}

}  // namespace

GridSwitches::GridSwitches(const Job& job) {
  const JobOptions& o = job.options;
  const OptionRecord& M = o.ModelOptions;
  const OptionRecord& W = o.WageEquationParameters;
  const OptionRecord& U = o.PensionOptions;
  const OptionRecord& E = o.EmploymentOptions;
  const OptionRecord& SE = o.SelfEmploymentOptions;
  const OptionRecord& H = o.HealthOptions;
  const OptionRecord& G = o.GridOptions;

  occupational_pension_modelled = M(11) > 0.1;
  personal_pension_modelled = M(26) > 0.1;
  adults_modelled = M(18) > 0.1;
  children_modelled = M(19) > 0.1;
  training_modelled = M(64) > 0.1;
  risky_investment = M(33) > 0.1;
  wage_offer = E(3) > 0.1;
  spouse_wage_offer = wage_offer && E(4) > 0.1;

  isa_modelled = M(47) > 0.5;
  health_modelled = M(45) > 0.5;
  education_modelled = M(62) > 0.5;
  estimated_wage_equation = W(1) >= 0.5;
  first_wage_effect = estimated_wage_equation && W(4) > 0.5;
  second_wage_effect = estimated_wage_equation && W(2) > 0.5;
  wage_profile_from_table = W(24) >= 0.5;
  annuity = U(156) > 0.5;
  fixed_term_annuity = U(157) > 0.5;
  cp1_pension = U(21) > 0.5;
  pension_participation = U(20) > 0.5;
  contribution_rate = U(14) > 0.5;
  self_employment_value = SE(1) * SE(3) > 0.5;
  self_employment = SE(1) > 0.5;
  public_sector = E(7) > 0.5;
  wage_discontinuity = E(8) > 0.5;
  penalty_apart_from_take_up = E(12) < 0.5;
  child_disability = H(6) > 0.5;
  carer = H(5) > 0.5;
  dlastate = H(4) > 0.5;
  health_at_young_ages = H(3) > 0.5;
  student = o.EducationOptions(6) > 0.5;
  pension_take_up_decision = o.PolicyParameters(44) > 0.5;
  several_cohorts = o.SimulationFrameOptions(12) > 1.5;

  wage_log = log_axis(G, 1, 3);
  wealth_log = log_axis(G, 2, 4);
  isa_log = log_axis(G, 7, 8);
  self_employment_value_log = log_axis(G, 9, 10);
  personal_pension_log = log_axis(G, 11, 13);
  occupational_pension_log = log_axis(G, 14, 16);
  employment_option_value_log = log_axis(G, 17, 18);
}
