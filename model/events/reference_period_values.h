#pragma once
// Two population-wide steps of a simulation, run on the main thread.

#include "core/job.h"

// Completes the risky-return series (MacroYearSeries 1) over the simulated
// years NINT(first year - years back) .. NINT(first year + years forward - 1):
// an entry below -100 is missing and becomes ExpectationOptions 8 times
// exp(ExpectationOptions 9 z), z the year's risky-return draw (innovation
// array 7, element age_count - first year + y - 1).
void fill_missing_year_series_loglinear(Job& job);

// At the reference period, for rows 1..unit_count: clears receipt ages not yet
// passed (a receipt age equal to the current age included), values the pension
// pots before receipt at the earliest-age annuity factor and in receipt at the
// annuity factor of the age and the first simulated year, and sets w2.
void update_reference_pension_values(Job& job);
