#pragma once
// The benefit-unit driver of UK tax functions 3 and 4: take-up and the second
// draw, the state weights, the passes and the better-off comparison; under
// tax function 4 also the benefit cap.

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

// Take-up probability of a unit's benefits (UK tax functions 1, 3 and 4).
double uk_take_up_probability(const PolicyView& policy, const SharedInputBlock& in, int age);

// Runs regime 3 or 4 for the unit in the shared input block and returns its
// results as the entry point receives them: childcare, health-related and
// housing cost in that order, tax items 1 to 8.
void uk3_run_regime(int regime, int age, int year, const PolicyView& policy,
                    const ScheduleView& x, double& net_income, double& cost1, double& cost2,
                    double& cost3, BenefitVector& benefits, TaxVector& taxes);

// UK tax function 4's benefit cap: lowers the seven amounts of a state (before
// take-up, the second draw and council tax) in component order until their
// total is no longer above the limit.
void uk4_benefit_cap(const Uk3Parameters& p, int adults, int children, BenefitVector& amounts);

}  // namespace taxes
