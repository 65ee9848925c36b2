#pragma once
// The passes of a population simulation: a backward pass (repeated as
// inheritance trials while units at the youngest age hold more wealth than
// the threshold) and a forward pass (repeated as forward projection
// iterations until no unit is left to project, and run period by period with
// the population-wide family steps, deaths, migration and the evolving
// cross-section when the simulation is run period by period). Each pass runs
// once per comparison index.

#include <cstdint>

#include "core/job.h"
#include "simulation/driver/simulation_progress.h"
#include "simulation/driver/simulation_services.h"
#include "simulation/simulation_work.h"

// `row_count` is the running row count of the cross-section (raised by the
// steps that add rows); `restore_count` the rows in use before the passes,
// restored whenever the state grid is rebuilt for a comparison index.
void run_simulation_passes(Job& job, SimulationWork& work, const SimulationServices& services,
                           SimulationProgress& progress, std::int32_t& row_count,
                           std::int32_t restore_count);

// Whether the state grid is rebuilt before comparison index k.
bool comparison_rebuilds_grid(const Job& job, int k);
