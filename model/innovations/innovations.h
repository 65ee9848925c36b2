#pragma once
#include "core/job.h"

void init_simulation_innovations(Job& job);
void save_and_release_innovations(Job& job, int population_size);
