#pragma once
// The driver's work data of one simulation: what it allocates before the
// cross-sectional initialisation, the run-wide switches it fixes for the
// whole call, and the forward projection flags of the starting population.

#include "core/job.h"
#include "simulation/simulation_work.h"

// Stops when the innovations or the population store are not there.
void check_simulation_preconditions(const Job& job);

// The per-row and per-group arrays, the reduced-form arrays when decisions
// are precomputed, the transfer marks when `cons_ind` is held; the switches
// `precomputed_decisions`, `period_by_period`, `user_tax_count` and the year
// of the demographic projection; the minimum wage switched back on when the
// option rules suppressed it.
void allocate_simulation_work(Job& job, SimulationWork& work);

// Row x year flags of rows 1..unit_count from the reference period on: 1 in a
// row's first present year, 2 in every later present year, 0 elsewhere.
void set_forward_projection_flags(const Job& job, SimulationWork& work);

// Zeroes the reduced-form arrays and the contribution rates of every row.
void clear_reduced_form_work(SimulationWork& work);
