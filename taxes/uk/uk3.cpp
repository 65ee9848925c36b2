/*
 * Adapts the regime run to the plain argument list of a tax function: it wraps the two raw arrays
 * in views, runs the unit, and hands the totals back as cost 1 childcare, cost 2 health and cost 3
 * housing.
 */
#include "regimes.h"
#include "uk/uk3_driver.h"

namespace taxes {

void uk3_tax_benefit_unit(const int& age, const int& year, const int& parameter_count,
                          const double* policy_parameters, const int& table_rows,
                          const double* tax_schedule_table, double& net_income, double& cost1,
                          double& cost2, double& cost3, BenefitVector& benefits,
                          TaxVector& taxes) {
  Uk3Totals totals;
  uk3_run_regime(age, year, PolicyView{policy_parameters, parameter_count},
                 ScheduleView{tax_schedule_table, table_rows}, nullptr, totals);
  net_income = totals.net_income;
  cost1 = totals.childcare_cost;
  cost2 = totals.health_cost;
  cost3 = totals.housing_cost;
  benefits = totals.benefits;
  // Writes elements 1 to 8 only.
  for (int k = 1; k <= 8; ++k) taxes(k) = totals.taxes(k);
}

}  // namespace taxes
