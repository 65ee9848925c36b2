#pragma once
// High-level yearly statistics of the population in the store, with their
// differences against a base population.

#include "core/job.h"

void ANALYSIS_HILEVEL(Job& job);
