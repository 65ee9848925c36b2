#pragma once
// The benefit-unit driver of UK tax function 3: take-up and the second draw,
// the state weights, the passes and the better-off comparison. UK tax
// function 4 runs the same driver with its benefit cap.

#include "mixture_states.h"
#include "shared_inputs.h"
#include "tax_views.h"
#include "uk/uk3_parameters.h"
#include "uk/uk3_rules.h"

namespace taxes {

// The weighted results of a pass (or of the pass kept).
struct Uk3Totals {
  double net_income = 0.0;
  double childcare_cost = 0.0;
  double health_cost = 0.0;
  double housing_cost = 0.0;
  BenefitVector benefits;
  UkTaxRecord taxes;
  double weights = 0.0;
};

// The seven benefit components of one state after the take-up factors.
struct Uk3StateBenefits {
  BenefitVector components;
  double state_pension = 0.0;  // in component 1 under the pension rules, counted once in net
};

// A hook that may change a state's benefits before they are accumulated (the
// benefit cap of UK tax function 4); nullptr for UK tax function 3.
struct Uk3State;
using Uk3StateAdjustment = void (*)(const Uk3Parameters& p, const SharedInputBlock& in,
                                    const Uk3State& state, Uk3StateBenefits& benefits);

struct Uk3State {
  int pass = 1;
  int adults = 1;
  int children = 0;
  int health_1 = 1;
  int health_2 = 1;
  bool owner = false;
  double mortgage = 0.0;
  double rent = 0.0;
  double net_incomes = 0.0;  // N1 + N2
  double income = 0.0;       // Y, taken into account in full
};

// Runs the whole regime for the unit in the shared input block.
void uk3_run_regime(int age, int year, const PolicyView& policy, const ScheduleView& x,
                    Uk3StateAdjustment adjust, Uk3Totals& result);

}  // namespace taxes
