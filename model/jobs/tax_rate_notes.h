#pragma once
// Income-tax band rates that the UK tax functions 2, 3, 5 and 6 raise to 0
// when negative (PolicyParameters element 68 below 0.5): a reform that sets a
// band below 0 would otherwise run as one at 0 without a word.

#include "core/job.h"

inline constexpr int kNegativeTaxRateWarning = 211;

// Said on the console at load, naming each cell, and logged (warning 211) so
// that the warnings report repeats it after the job.
void report_negative_tax_rates(Job& job);
