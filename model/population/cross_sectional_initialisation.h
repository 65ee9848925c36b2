#pragma once
// The family side of the starting cross-section before it is simulated. For a
// population built from the starting cross-section each person's family
// history (partnership and children from the first table age to the current
// age) is rebuilt from the row's family-event draws, and the draws are searched
// (up to 24999 histories) until the household at the current age is the one
// observed; the draws kept are written back into the innovations. A person
// observed in a couple whose history cannot give one is split from the
// partner. Then the household composition of the held years is set, spouses
// and children are linked, births and couples are projected (unless the
// driver does so period by period) and the share of persons not captured is
// reported.
//
// The spouse links are found in parallel into a per-row table (each iteration
// writes only its own entry) and written in both directions afterwards in row
// order, so no two threads write the same link and the result does not depend
// on the number of threads.

#include <cstdint>

#include "core/job.h"
#include "population/cross_section_status.h"

void DEMOG_PREALLOCATE(Job& job, CrossSectionWork& work, std::int32_t period_by_period,
                       std::int32_t& row_count);

// The spouse links of every row with two adults and no link in `period`.
void link_spouses_in_period(Job& job, std::int32_t period);
