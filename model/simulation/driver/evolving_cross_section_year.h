#pragma once
// The calendar year up to which the evolving cross-section holds its
// immigrants and new adults, fixed at the end of a simulation: the last year
// projected in full when the store filled, else the earlier of the last
// simulated year and the highest birth year plus the first age.

#include "core/job.h"
#include "population/cross_section_status.h"

// Sets evolving_cross_section_year and the status message. Stops when the
// store filled before the year already recorded.
void fix_evolving_cross_section_year(Job& job, CrossSectionStatus& status);
