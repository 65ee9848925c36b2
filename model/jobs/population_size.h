#pragma once
#include "core/job.h"

// Sets population_size: the requested size (SimulationFrameOptions element 2,
// rounded) or, when that is below 0.5 and the job starts from the
// cross-section, the number of rows its records become: the sum over the
// first starting_record_count records of starting_pop.dat of
// nint(weight / SimulationFrameOptions element 1).
void derive_population_size(Job& job);
