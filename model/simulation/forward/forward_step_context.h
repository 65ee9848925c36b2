#pragma once
// The working values one forward step of a benefit unit carries from one part
// of the period to the next, and the frame its procedures share: the unit
// (row h, period column g, next column g1 = g + 1), the records of the period
// and the simulation's work data. One lives on the stack of the thread that
// steps the unit; every value starts at zero.

#include <array>
#include <cstdint>

#include "core/job.h"
#include "decisions/budget/tax_input_builder.h"
#include "simulation/simulation_work.h"

// Room for the tax outputs and the child groups of one forward step: the step
// keeps its work vectors on the stack, and a job that asks for more stops.
inline constexpr int kForwardTaxOutputCapacity = 256;
inline constexpr int kForwardChildGroupCapacity = 32;

struct ForwardStepContext {
  // Bounds of the next-period pots (next-age upper bounds of dimensions 5, 6).
  double op_pot_bound = 0.0, pp_pot_bound = 0.0;

  // Pension values: pots before receipt, annuities after.
  double wealth_now = 0.0;  // wealth available in the period
  double op_value = 0.0, pp_value = 0.0;
  double op_employee_contribution = 0.0, pp_employee_contribution = 0.0;
  double op_contribution_total = 0.0, pp_contribution_total = 0.0;
  int contracted_out_flag = 0;
  double default_contribution_rate = 0.0;
  double ui_pension_credit = 0.0;

  // State pensions.
  double cp1_years = 0.0, cp1_accrual = 0.0;
  double cp2_value = 0.0, cp2_accrual = 0.0;
  double state_pension_income = 0.0;

  // Persons.
  int education_level = 1;  // 1..5
  double graduate_flag = 0.0;
  int education_stage_ends = 0;
  double ref_health = 0.0, partner_health = 0.0;
  double disability_state = 0.0, carer_status = 0.0;
  double pubsec_now = 0.0, pubsec_next = 0.0;
  double semp_now = 0.0, semp_next = 0.0;
  double student_now = 0.0, student_next = 0.0;
  double training_now = 0.0, training_next = 0.0;
  double train_decis_now = 0.0;
  double wage_offer_now = 0.0;

  // Wage factors.
  double retirement_ramp_value = 0.0, growth_index = 0.0, non_graduate_factor = 0.0;
  double health_factor = 0.0, training_cost = 0.0, training_time = 0.0;

  // Earnings.
  double ref_wage = 0.0, ref_earnings = 0.0, partner_earnings = 0.0, work_time = 0.0;
  double earnings_index = 0.0, earnings_share = 0.0;
  double ui_contribution_ref = 0.0, ui_contribution_partner = 0.0;
  double labour_income = 0.0;

  // Tax input and output.
  double inheritance = 0.0, previous_housing_wealth = 0.0;
  int long_ownership_flag = 0;
  double return_factor = 0.0;
  double isa_balance = 0.0, isa_contribution = 0.0, isa_interest = 0.0, isa_return_rate = 0.0;
  double other_spending = 0.0;
  // hsguret, hsgrret, hsgw, hsgmd, hsgmr, ninvinc of the tax input.
  std::array<double, 6> housing_results{};
  double net_income = 0.0;
  std::array<double, 3> committed_expenditure{};  // childcare, housing hs, housing hl
  std::array<double, 7> benefits{};
  std::array<double, 9> taxes{};
  double indirect_tax_total = 0.0;

  // Evaluation.
  int attempt = 1;  // 1..3
  double saved_employment = 0.0;

  // Budget: wealth after the business and unemployment-account settlements.
  double available_wealth = 0.0;

  // Forward step: frame, earnings, taxes and spending, persons.
  double expected_next_wage = 0.0;  // for the contribution-category draw
  std::array<double, kTaxInputCount> tax_inputs{};
  std::array<double, kForwardTaxOutputCapacity> tax_outputs{};
  std::array<double, kForwardChildGroupCapacity> children{};           // nk_all by group
  std::array<double, kForwardChildGroupCapacity> disabled_children{};  // nkd_all by group
};

// The frame of one forward step, handed to every procedure of the step.
struct ForwardStep {
  Job& job;
  SimulationWork& work;
  std::int32_t h;   // row of the unit's reference adult
  std::int32_t g;   // period column
  std::int32_t g1;  // next column, g + 1
  std::int32_t partner;  // row of the partner (`spouse_link`), 0 for none
  int precomputed_decisions;
  const UnitPeriodRecord& record;
  const UnitPeriodFactors& factors;
  const AgeStateBounds& bounds;
  ForwardStepContext s;
};
