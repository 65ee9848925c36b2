#pragma once
// A simulation's random innovations: created once per simulation, fresh or
// laid over from a stored set, then saved when the job asks and released.

#include "core/job.h"

// Creates `job.innovations`: draws every array afresh unless a stored set
// (from the base-files directory or another simulation's directory) covers
// the job's rows and ages, and lays the stored values over wherever the
// stored rows and ages overlap the job's. Re-seeds the run-wide generator
// once; the arrays then take successive stretches of one stream.
void init_simulation_innovations(Job& job);

// The stored set that init_simulation_innovations will read, checked when
// the job is loaded, before its solve: the set's header and rows, the
// record of its planes and the size of its data file (the values themselves
// are read with the set), with the stops of the read. Nothing when the job
// draws its innovations afresh.
void check_stored_innovations_at_load(const Job& job);

// Writes innov_reference.dat and sim_innov1.dat or sim_innov1.uft into the job
// directory when the job saves its innovations, then releases the set.
void save_and_release_innovations(Job& job, int population_size);
