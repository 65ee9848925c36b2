#pragma once
// One benefit unit under UK tax function 5 or 6: the expectation of net
// income, costs, benefits and taxes over the unit's uncertain states. Uses
// only its arguments, locals and the calling thread's record of parameter
// values, so any number of threads may call it.

#include "tax_views.h"
#include "uk56_record.h"

namespace taxes {

void uk56_tax_benefit_unit(Uk56Variant variant, int age, int year, int input_count,
                           const double* inputs, int table_rows, const double* table,
                           int parameter_count, const double* parameters, double& net_income,
                           double& childcare_cost, double& health_cost, double& housing_cost,
                           BenefitVector& benefits, TaxVector& taxes);

}  // namespace taxes
