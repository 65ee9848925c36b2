#pragma once
// The population simulation: carries the population of the store through the
// years of one simulation. It completes the starting cross-section (person
// histories, family histories, benefit-unit records, carers and labour
// status), runs a backward pass and a forward pass over the ages of the life
// course, fixes the year to which the evolving cross-section was projected,
// uprates the store to the prices of the saved output, saves the population
// when asked and releases its work data. A demographic-only job writes its
// births table after the initialisation and ends the program there.

#include "core/job.h"
#include "simulation/driver/simulation_services.h"

void SIM_POPULATION(Job& job);
// The same with the callers' own routines in place of the job's.
void SIM_POPULATION(Job& job, const SimulationServices& services);
