#pragma once
#include "core/job.h"

// The silent adjustments made between filling the option records and the
// option rules: per-job run-wide values reset, education defaults, the number
// of starting records limited to the population asked for, dependent switches
// cleared with their parent switch, and two shares scaled to sum below one.
// Prints nothing and logs nothing.
void adjust_dependent_options(Job& job);
