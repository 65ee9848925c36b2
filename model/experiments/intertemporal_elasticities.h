#pragma once
// The elasticities job: how strongly the simulated households shift
// consumption over time when interest rates move. A baseline population, a
// run with every interest-rate setting raised by 0.005 and one with every
// setting lowered by 0.005, all on the same innovations; each run's mean
// year-on-year change of log consumption (experiments/year_on_year_change.h)
// is compared with the baseline's and divided by the change in the log of
// the gross interest rate. The settings keep the lowered values; the
// innovations are saved and released and the store is freed.

#include <string>

#include "core/job.h"
#include "experiments/repeated_model_runs.h"

inline constexpr double kInterestRateShift = 0.005;

void compute_intertemporal_elasticities(Job& job);
void compute_intertemporal_elasticities(Job& job, const RepeatedRunSteps& steps);

// " intertemporal elasticity, full-population <k> = " and the value in the
// general field of 15 characters and 7 significant digits, its trailing
// blanks dropped.
std::string intertemporal_elasticity_line(int k, double elasticity);
