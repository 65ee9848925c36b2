#pragma once
// The budget procedures of a unit's forward step: the business wealth of the
// self-employed and the unemployment-insurance account, which settle the
// wealth available for next period; the tax-favoured savings balance; the
// consumption the unit keeps within its resources, with its indirect taxes; the
// wealth budget of next period with its composition change and bounds; the
// own bounds of the savings balance and business wealth; and total wealth.

#include "simulation/forward/forward_step_context.h"

void business_wealth_and_unemployment_account(ForwardStep& f);  // available_wealth, obw, unempins
void next_savings_balance(ForwardStep& f);                      // isa(h, g1), isa_cont(h, g)
void last_column_available_wealth(ForwardStep& f);              // available_wealth, last column
// What the period leaves the unit before its consumption and the indirect
// taxes on its spending: available wealth, net income, the unrealised housing
// return, less committed expenditure and saving.
double resources_before_consumption(const ForwardStep& f);
// The period's consumption lowered, when it must be, to what the resources
// pay for with its indirect taxes down to the lower bound of next period's
// wealth; the indirect taxes of the consumption kept (indirect_tax_total and
// their store cells), and the work data's mark of the cut.
void keep_consumption_within_resources(ForwardStep& f);  // cons(h, g), indirect taxes
void next_period_wealth(ForwardStep& f);                        // w(h, g1)
void bound_savings_and_business(ForwardStep& f);                // isa, obw of g1
void total_wealth(ForwardStep& f);                              // w2(h, g1)

// The factor F(x) that carries a stock of a unit whose adults change from
// `adults_now` to `adults_next` into next period, x being the share a single
// adult keeps: (p (1 - x) + x) / (q (1 - x) + x) with p, q the adults less one.
double composition_factor(double adults_now, double adults_next, double x);
