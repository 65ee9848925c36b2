#pragma once
// The regime routines that TAX_VARS dispatches to. All but UK tax functions 5
// and 6 read their unit from the shared input block and return the routine
// net income, which the entry point post-processes; 5 and 6 read the input
// vector themselves and return the final net income.

#include "tax_views.h"

namespace taxes {

// Arguments: age, year, parameter count, `PolicyParameters`, table row count,
// `TaxScheduleTable`, then the results: routine net income, first, second and
// third cost, benefit vector, tax vector (elements 1 to 8; 9 is the entry's).
using BlockRoutine = void(const int& age, const int& year, const int& parameter_count,
                          const double* policy_parameters, const int& table_rows,
                          const double* tax_schedule_table, double& net_income, double& cost1,
                          double& cost2, double& cost3, BenefitVector& benefits,
                          TaxVector& taxes);

BlockRoutine uk1_tax_benefit_unit;
BlockRoutine uk2_tax_benefit_unit;
BlockRoutine uk3_tax_benefit_unit;
BlockRoutine uk4_tax_benefit_unit;
BlockRoutine ie_tax_benefit_unit;
BlockRoutine it_tax_benefit_unit;
BlockRoutine au_placeholder_tax_benefit_unit;

void uk5_tax_benefit_unit(const int& age, const int& year, const int& input_count,
                          const double* inputs, const int& parameter_count,
                          const double* policy_parameters, const int& table_rows,
                          const double* tax_schedule_table, double& net_income, double& cost1,
                          double& cost2, double& cost3, BenefitVector& benefits, TaxVector& taxes);

// As UK tax function 5, with the table pair before the parameter pair.
void uk6_tax_benefit_unit(const int& age, const int& year, const int& input_count,
                          const double* inputs, const int& table_rows,
                          const double* tax_schedule_table, const int& parameter_count,
                          const double* policy_parameters, double& net_income, double& cost1,
                          double& cost2, double& cost3, BenefitVector& benefits, TaxVector& taxes);

}  // namespace taxes
