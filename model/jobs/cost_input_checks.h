#pragma once
// Inputs whose bad values the budget would meet only inside the solve or the
// simulation (a negative rent, mortgage payment, childcare cost or pension
// contribution), on a real job hours after the load: refused at load, each
// stop naming the record and element, or the table, row and year, at fault.
// The budget's own checks stay as invariants behind these.

#include "core/job.h"

// Every job that evaluates budgets (all kinds but the tax tests and the
// fertility cache); called once the parameter workbooks are in.
void check_cost_inputs(const Job& job);
