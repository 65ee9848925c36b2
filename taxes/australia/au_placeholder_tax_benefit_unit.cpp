#include "regimes.h"

namespace taxes {

// Country code 2 carries no rules of its own: the unit has no taxes, benefits
// or costs, and only the entry point's post-processing moves its net income.
// Tax item 9 belongs to the entry point and is left as it is.
void au_placeholder_tax_benefit_unit(const int&, const int&, const int&, const double*,
                                     const int&, const double*, double& net_income,
                                     double& cost1, double& cost2, double& cost3,
                                     BenefitVector& benefits, TaxVector& taxes) {
  net_income = 0.0;
  cost1 = cost2 = cost3 = 0.0;
  benefits = BenefitVector{};
  for (int k = 1; k <= 8; ++k) taxes(k) = 0.0;
}

}  // namespace taxes
