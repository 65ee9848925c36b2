#pragma once
// The simulated moments of the population in the store against their data
// targets (EVAL_EST1): cross-section statistics of the reference year by
// single year of age and group, in the moment layout (moment_layout.h):
// mean log consumption, the share contributing to a personal pension
// (contributions above 0.01), employment shares and employment by wealth
// group. Employment e of an adult is 0 (not working), 1 (part-time) or 2
// (full-time), values between mixing the neighbouring states: its part-time
// share is e below 1, else 2 - e; its full-time share 0 below 1, else e - 1;
// its employed share min(e, 1).
//
// Wealth groups: rows are ranked by wealth per adult w2 / na (stably); within
// an age of total adults T, a running total of na, taken before each row is
// placed, moves the row up one group (at most one per row) when it exceeds
// g T / G.
//
// The covariance of the simulated moments is built from per-row deviations D
// (a row deviates only in moments of its own age and group):
//   C(i, j) = sum over rows of D(r, i) D(r, j) / count_i / count_j,
// and returned added to the data moment covariance. A moment without
// observations has zero covariance entries.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

// deviations(1..M) := simulated minus target moments. On iteration 1 also
// sample_rows := the number of rows that entered at least one moment
// (otherwise it is left as it is). With covariance given, *covariance (M x M)
// := data moment covariance + C. A present row with consumption at or below
// 0 in the log-consumption sample stops the run naming row, age and year.
void EVAL_EST1(const Job& job, Vec1<double>& deviations, std::int32_t iteration,
               double& sample_rows, Array2<double>* covariance = nullptr);
