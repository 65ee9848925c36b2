#pragma once
// The job's state grid: built at the start of every job that solves or
// simulates, and again whenever the loaded job changes.

#include "core/job.h"
#include "decisions/grid/grid_candidate_values.h"

// Builds job.state_grid for all ages and, on task rank 0, writes n_grid.dat
// into the grids directory.
void AXES_SU(Job& job);

// The grid of the loaded job from the derived parameters it reads.
StateGrid build_state_grid(const Job& job, const StateGridDerivedInputs& derived);

// What the parameter derivation supplies to the grid: the first birth cohort's
// column of DecisionWageFactors 1 as the wage age profile, and the annuity
// factor of DecisionDemographicProfiles 2 (first cohort) at the earliest
// pension take-up age as the lump-sum factor. A job whose derived arrays are
// not allocated gets a zero wage profile for every age and a factor of 0.
StateGridDerivedInputs state_grid_derived_inputs(const Job& job);
