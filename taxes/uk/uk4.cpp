// UK tax function 4: the rules of tax function 3 with its own parameter set,
// a savings deduction, a minimum age for housing benefit, its tax-credit and
// top-up childcare variants, fewer sign checks and the benefit cap.

#include "regimes.h"
#include "uk/uk3_driver.h"

namespace taxes {

void uk4_tax_benefit_unit(const int& age, const int& year, const int& parameter_count,
                          const double* policy_parameters, const int& table_rows,
                          const double* tax_schedule_table, double& net_income, double& cost1,
                          double& cost2, double& cost3, BenefitVector& benefits,
                          TaxVector& taxes) {
  uk3_run_regime(4, age, year, PolicyView{policy_parameters, parameter_count},
                 ScheduleView{tax_schedule_table, table_rows}, net_income, cost1, cost2, cost3,
                 benefits, taxes);
}

}  // namespace taxes
