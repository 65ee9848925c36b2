#pragma once
// The reference-data projection: the reference population saved in the
// base-files directory, brought to model prices, recomputed year by year from
// the reference year on (wage offers, earnings, pension lump sums, taxes,
// benefits and indirect taxes of every unit present) and saved into the job
// directory in the prices it came in.

#include "core/job.h"
#include "population/saved_population_header.h"
#include "simulation/projection/projection_routines.h"

void STATIC_ANALYSIS(Job& job);

// The projection with the routines it calls for each unit given.
void STATIC_ANALYSIS(Job& job, const ProjectionRoutines& routines);

// The header of the projected population: the years of the projection's own
// frame (first year reference_year - history_years, last year reference_year +
// projection_years - 1), the price year the population was loaded in (line 5
// of the reference population's header, which every reader of a saved
// population takes as its price year) and the run's cross-section year.
ReferencePopulationBounds projected_population_bounds(const Job& job);

// Writes the projected population into the job directory: the set of a
// simulated population under the projection's header, without nk_psnno.
void save_projected_population(Job& job);
