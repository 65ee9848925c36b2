#pragma once
// The working values one backward step of a benefit unit carries from one
// part of the year to the next, and the frame its procedures share: the unit
// (row, period column c, target column t), the records of the period and the
// simulation's work data. One lives on the stack of the thread that steps the
// unit; the scratch vectors of the tax call are fixed arrays inside it, so a
// step allocates nothing.

#include <array>
#include <cstdint>

#include "core/job.h"
#include "decisions/budget/tax_input_builder.h"
#include "decisions/budget/tax_wrapper.h"
#include "simulation/simulation_work.h"

// Capacities of the tax call's scratch: the job's tax output count and child
// groups must fit (checked once per step).
inline constexpr int kBackwardTaxOutputCapacity = 512;
inline constexpr int kBackwardChildGroupCapacity = 64;

struct BackwardStepContext {
  // Frame of the year.
  int age = 0, year = 0, year_index = 0, age_index = 0;
  bool retired = false;
  double earnings_index = 0.0;  // FinancialYearTable column 10 of the year

  // Bounds of the current age; the pot caps already scaled for the adults.
  double wealth_lower = 0.0, wealth_upper = 0.0;
  double humcap_lower = 0.0, humcap_upper = 0.0;
  double op_cap = 0.0, pp_cap = 0.0, cp2_cap = 0.0, isa_cap = 0.0;

  // Persons.
  int education_level = 1;
  double graduate = 0.0, health = 1.0, disability = 0.0, carer = 0.0;

  // Wage factors and status codes, fixed once per step.
  double retirement_penalty = 0.0, year_factor = 1.0, education_factor = 1.0,
         health_factor = 1.0;
  double pubsec_now = 0.0, semp_now = 0.0, semp_next = 0.0;
  double student_now = 0.0, student_next = 0.0, wage_offer_now = 1.0;

  // Earnings of one attempt.
  double hours_ratio = 0.0, hours1 = 0.0, hours2 = 0.0, share1 = 0.0, share2 = 0.0;
  double humcap = 0.0, wage_rate = 0.0, earnings1 = 0.0, earnings2 = 0.0;

  // Pension accounts: next-year values (scaled), start-of-year values.
  int receipt_age = 0;
  double op_next = 0.0, pp_next = 0.0, cp1_next = 0.0, cp2_next = 0.0;
  double op = 0.0, pp = 0.0, cp1 = 0.0, cp2 = 0.0;
  double op_employee = 0.0, pp_employee = 0.0;  // h and b, money
  double op_total = 0.0, pp_total = 0.0;        // total contributions, money after the cap
  int contracted_out = 0;
  double earnings_ratio = 0.0;    // total earnings over the higher earner's
  double annuity_price = 0.0;     // of the year
  double pot_unit_price = 0.0;    // pension_pot_unit_price
  double cp2_value_factor = 0.0;  // of one unit of cp2 at the age
  double second_tier_income = 0.0;
  double state_pension_income = 0.0;  // P

  // Budget.
  double wealth = 0.0;       // A, the wealth requirement
  double wealth_next = 0.0;  // W', next-year wealth after the composition scaling
  double return_factor = 0.0;
  double isa_balance = 0.0, isa_contribution = 0.0, isa_interest = 0.0;
  double inheritance = 0.0;
  double indirect_taxes = 0.0;

  // Results of the latest tax pass.
  TaxOutputsInModelPrices split;
  double other_committed = 0.0;

  // Scratch of the tax call.
  std::array<double, kTaxInputCount> tax_inputs{};
  std::array<double, kBackwardTaxOutputCapacity> tax_outputs{};
  std::array<double, kBackwardChildGroupCapacity> children{};
  std::array<double, kBackwardChildGroupCapacity> disabled_children{};
};

// The frame of one backward step, handed to every procedure of the step.
struct BackwardStep {
  Job& job;
  SimulationWork& work;
  std::int32_t row;  // the unit's reference adult
  std::int32_t c;    // period column
  std::int32_t t;    // target column (c, or a column beyond the held years)
  const UnitPeriodRecord& record;
  const UnitPeriodFactors& factors;
  const AgeStateBounds& bounds;
  BackwardStepContext x;
};

// Kinds of next-year money value, each with its own composition factors.
enum class CompositionKind { kWealth, kPension, kSavings };

// A next-year value of kind `kind` scaled for a change in the number of adults
// between c and c + 1; `older_rule` chooses the rule of the older ages.
double scale_for_composition(const BackwardStep& b, CompositionKind kind, bool older_rule,
                             double value);

// A store value at (row, column), 0 when the array is not held.
inline double held_or_zero(const StoreArray2& a, std::int32_t row, std::int32_t column) {
  return a.present() ? a(row, column) : 0.0;
}
