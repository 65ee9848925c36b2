#pragma once
// A row's region of residence in every present year that has none yet. For a
// population built from starting data the years before the reference year are
// imputed backward from the following year's region by Bayes' rule (transition
// probabilities times the regions' weights in the age band); the years after
// `records_complete_year` are drawn forward from the previous year's region.
// The draws are the row's migration draws (innovation array 15). Writes only
// the row's `region`. Serial code.

#include <cstdint>

#include "core/job.h"

// The five-year age band of the region tables: 1 below 20, 13 from 75 on.
int migration_age_band(double age);

void simulate_internal_migration(Job& job, std::int32_t row, int records_complete_year);
