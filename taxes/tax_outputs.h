#pragma once
#include "tax_views.h"

namespace taxes {

inline constexpr int kTaxOutputCount = 20;

// Checks the count and writes the 20 outputs: net income, the first, third
// and second cost (in that order), the seven benefits and the nine tax items.
void pack_tax_outputs(double* outputs, const int& output_count, const double& net_income,
                      const double& cost1, const double& cost2, const double& cost3,
                      const BenefitVector& benefits, const TaxVector& taxes);

}  // namespace taxes
