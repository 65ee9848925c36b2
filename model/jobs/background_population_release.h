#pragma once
// The population store given back at the end of a job without waiting for it:
// its arrays (and a kept starting population) are handed to the run's
// background release, which the job loop waits for before the job's
// completion line. The store is left as deallocate_population_characteristics
// leaves it: no array present, its run-wide counts kept.

#include "core/job.h"

void release_population_in_background(Job& job);
