#pragma once
// The prices the general-equilibrium iteration settled on, given to the
// analyst in three places: a last line of factor_prices.dat (the converged
// trial, its gaps within the tolerance, in the layout of the passes' lines),
// two console lines with the gaps and the number of passes, and the workbook
// factor_prices.xls in the job directory, filled from the template
// analysis_files/factor_prices.xls:
//   sheet "factor prices" from A3, one row: passes, trial interest rate,
//   implied interest rate, rate gap, trial wage factor, implied wage factor,
//   wage gap.
// By the analyses' output rule, and as anals/factor_prices.csv also when the
// template is absent, so that a run's prices are never lost for a template.

#include "core/job.h"
#include "experiments/factor_prices_log.h"

// `passes`: the passes that moved the prices (0 when the job's own prices
// were within the tolerance); the converged trial is trial passes + 1.
void report_equilibrium_prices(Job& job, FactorPricesLog& log, const FactorPricesRow& converged,
                               int passes);
