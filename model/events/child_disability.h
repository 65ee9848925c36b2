#pragma once
// Disability flags of dependent children (innovation array 19, beside the
// child-slot history of array 18) and the per-group indicators nkd_all. A
// child keeps its flag as it grows older (one slot higher in the next age
// column); a newborn, or a child first seen, draws one with probability
// HealthOptions 29 from the row's event draw (array 11), which is rescaled in
// place. Main thread only: the draws are consumed in row, then slot, order.

#include <cstdint>

#include "core/job.h"

// Flags of period c + 1 of every reference adult from those of the previous
// age (the adult's own, else the spouse's); nothing before the first period
// the simulation itself produces (the column of records_complete_year).
void update_child_disability_records(Job& job, std::int32_t c, int records_complete_year);

// nkd_all of period p: 1 for each child group holding a disabled child.
void count_disabled_children(Job& job, std::int32_t p);

// At the start of a simulation: the history periods backward (population
// built from data), then, unless the caller steps the periods itself
// (caller_steps nonzero), the simulated periods forward.
void simulate_child_disability(Job& job, std::int32_t caller_steps, int records_complete_year);
