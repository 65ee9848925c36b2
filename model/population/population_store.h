#pragma once
#include "core/job.h"

// True when a population is in memory (its `cons` array is allocated).
bool population_in_memory(const Job& job);
void deallocate_population_characteristics(Job& job);
