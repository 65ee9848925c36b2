#pragma once
// Job features whose next-period out-turns the expectations cannot list
// consistently: refused when the job's state grid is set up, before any age
// is solved.

#include "core/job.h"

// Stops naming the option when training starts at or after the maximum
// employment age, when pension participation is a state, or when the
// contribution rate is a state with a number of rates outside 2..5.
void refuse_unserved_outturn_features(const Job& job);
