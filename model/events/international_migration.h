#pragma once
// Emigration of whole benefit units in one simulated year. Years already
// covered by the evolving cross-section only remove the rows whose recorded
// emigration age falls in the year; later years pick emigrant units at random
// from the stored migration draws (innovation array 15) until the year's number
// of emigrants is reached, within places by region and age band
// (EmigrationTable) and caps on earlier immigrants by origin type
// (EmigrantOriginShares). An emigrant keeps its row, with its emigration age
// and zero records from the year on. Main thread only.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

// Emigration band of an adult: 2 below 24.5, 3 below 34.5, 4 below 44.5, 5 below
// 64.5, else 6 (band 1 holds the children).
int emigration_band(double age);

// `period` is the year column t to treat; `forward_projection_flags`, when
// given, is cleared for emigrants from t on.
void simulate_international_migration(Job& job, std::int32_t period,
                                      Array2<std::int32_t>* forward_projection_flags);
