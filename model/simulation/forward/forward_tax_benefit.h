#pragma once
// The tax-benefit procedures of a unit's forward step: the inputs of the tax
// calculation (inheritance, housing history, return on wealth, savings
// account, children), the participation tax rates, the tax input, the tax call
// under the lock rule and the split of its outputs; then the period's stored
// results (incomes, taxes, benefits, committed expenditure, housing), the
// reduced-form consumption, the indirect taxes and the individual consumption.

#include "simulation/forward/forward_step_context.h"

void evaluate_tax_benefit(ForwardStep& f);          // one evaluation's tax inputs, call and split
void store_period_results(ForwardStep& f);          // column g results, cons, indirect taxes
void split_individual_consumption(ForwardStep& f);  // cons_ind through the event routine
