#pragma once
// The distributional analysis over cross-sections, lifetimes and time series,
// written into a copy of DA1.xls.

#include "core/job.h"

void analyse_distribution(Job& job);
