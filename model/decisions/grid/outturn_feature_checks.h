#pragma once
// Job features that the expectations or the solver cannot serve: refused when
// the job's state grid is set up, before any age is solved.

#include "core/job.h"

// Stops naming the option when a job that solves the life-cycle problem
// (ModelOptions 28) takes a quadrature node count outside 1..17 (the decision
// evaluation's result caches hold 17 nodes); when
// training (ModelOptions 64 above 0.5) would be solved at or below its
// training age, which the decision evaluation refuses ("training code is out
// of date"), or starts at or after the maximum employment age; when pension
// participation is a state without the contribution rate; or when the
// contribution rate is a state with a number of rates outside 2..5.
void refuse_unserved_outturn_features(const Job& job);
