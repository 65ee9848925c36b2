#pragma once
// Benefit-unit records that the unit steps read beside the family histories,
// kept up to date by the simulation driver between its parallel loops: the
// spouse links of a period and the disabled-children records of a period.
// Main thread only.

#include <cstdint>

#include "core/job.h"

// The spouse links of period + 1, the year into which the unit steps of
// `period` move: every two rows present there with the same unit identifier
// are linked both ways (links already right are kept). A unit of more than two
// present rows stops the run. Nothing without spouse links in the store, or
// when period + 1 is not held.
void preallocate_spouse_records(Job& job, std::int32_t period);

// The disabled children of `period` from those of the year before (and new
// draws for newborns), then the per-group indicators nkd_all of `period`.
void reset_child_records(Job& job, std::int32_t period, int records_complete_year);

// After the cross-sectional initialisation: the disabled children of the
// history years of a population built from data and, unless the driver steps
// the periods itself (`period_by_period` nonzero), the spouse links and the
// disabled children of every projected period.
void update_bu_records_for_period(Job& job, std::int32_t period_by_period,
                                  int records_complete_year);
