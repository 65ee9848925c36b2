#include "regimes.h"
#include "uk56_unit.h"

namespace taxes {

// Tax function 6: the same rules with the minimum age of housing support
// truncated, and the lower children state and the childcare costs seen by the
// bedroom count, housing support and the single adult's benefit cap of the
// better-off and pension passes.
void uk6_tax_benefit_unit(const int& age, const int& year, const int& input_count,
                          const double* inputs, const int& table_rows,
                          const double* tax_schedule_table, const int& parameter_count,
                          const double* policy_parameters, double& net_income, double& cost1,
                          double& cost2, double& cost3, BenefitVector& benefits, TaxVector& taxes) {
  uk56_tax_benefit_unit(Uk56Variant::kUk6, age, year, input_count, inputs, table_rows,
                        tax_schedule_table, parameter_count, policy_parameters, net_income, cost1,
                        cost2, cost3, benefits, taxes);
}

}  // namespace taxes
