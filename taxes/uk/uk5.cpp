#include "regimes.h"
#include "uk56_unit.h"

namespace taxes {

// Tax function 5: the rules of the shared UK 5/6 core with a rounded minimum
// age of housing support and no children or childcare seen by the housing
// rules of the better-off and pension passes.
void uk5_tax_benefit_unit(const int& age, const int& year, const int& input_count,
                          const double* inputs, const int& parameter_count,
                          const double* policy_parameters, const int& table_rows,
                          const double* tax_schedule_table, double& net_income, double& cost1,
                          double& cost2, double& cost3, BenefitVector& benefits, TaxVector& taxes) {
  uk56_tax_benefit_unit(Uk56Variant::kUk5, age, year, input_count, inputs, table_rows,
                        tax_schedule_table, parameter_count, policy_parameters, net_income, cost1,
                        cost2, cost3, benefits, taxes);
}

}  // namespace taxes
