#pragma once
// The tax-benefit procedures of a unit's forward step: the inputs of the tax
// calculation (inheritance, housing history, return on wealth, savings
// account, children), the participation tax rates, the tax input, the tax call
// under the lock rule and the split of its outputs; then the period's stored
// results (incomes, taxes, benefits, committed expenditure, housing) and the
// reduced-form consumption; and the individual consumption, split from the
// consumption the unit keeps (the budget sets it and its indirect taxes).

#include "simulation/forward/forward_step_context.h"

void evaluate_tax_benefit(ForwardStep& f);          // one evaluation's tax inputs, call and split
void store_period_results(ForwardStep& f);          // column g results, reduced-form cons
void split_individual_consumption(ForwardStep& f);  // cons_ind through the event routine
