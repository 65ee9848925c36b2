#pragma once
#include "core/job.h"

// Simulates the population through the job's years; the result is not used.
double SIM_POPULATION(Job& job);
