#pragma once
// The job's state grid: built at the start of every job that solves or
// simulates, and again whenever the loaded job changes.

#include "core/job.h"
#include "decisions/grid_candidate_values.h"

// Builds job.state_grid for all ages and, on task rank 0, writes n_grid.dat
// into the grids directory.
void AXES_SU(Job& job);

// The grid of the loaded job from the derived parameters it reads.
StateGrid build_state_grid(const Job& job, const StateGridDerivedInputs& derived);

// What the parameter derivation supplies to the grid. Until the decision wage
// factors and the per-age lump-sum factors are derived, a zero wage profile
// for every age and a lump-sum factor of 0.
StateGridDerivedInputs state_grid_derived_inputs(const Job& job);
