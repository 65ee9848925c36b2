#include "regimes.h"

namespace taxes {

void it_tax_benefit_unit(const int&, const int&, const int&, const double*, const int&,
                         const double*, double&, double&, double&, double&, BenefitVector&,
                         TaxVector&) {
  regime_not_built("the Italian tax routine");
}

}  // namespace taxes
