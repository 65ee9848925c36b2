#include "regimes.h"

namespace taxes {

void uk3_tax_benefit_unit(const int&, const int&, const int&, const double*, const int&,
                          const double*, double&, double&, double&, double&, BenefitVector&,
                          TaxVector&) {
  regime_not_built("UK tax function 3");
}

}  // namespace taxes
