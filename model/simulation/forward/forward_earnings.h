#pragma once
// The earnings procedures of a unit's forward step: in the working case the
// period's earnings (the wage routine, or the reduced-form results when the
// decisions are precomputed), the unemployment-insurance contributions and
// the labour income with the earnings share; in the retired case no earnings
// and a carer's leisure.

#include "simulation/forward/forward_step_context.h"

void working_case_earnings(ForwardStep& f);    // E1, E2, wage, time, X, UI, labinc(h, g)
void labour_income_and_share(ForwardStep& f);  // labour_income, earnings_share
void retired_case_earnings(ForwardStep& f);    // no earnings; leis(h, g) of a carer
