#pragma once
// The family side of the projected cross-section from period p to p + 1. In
// a data period (before the demographic projection starts) only the persons of
// the data who reach the first model age in p + 1 get their entry states. From
// the projection on, every benefit unit draws its partner deaths, marital
// transition, births and the child who leaves home (a new adult row), the unit
// identifiers and spouse links of p + 1 are written, and the persons who enter
// a couple are matched with partners by age, graduate status and region.
// Main thread only.
//
// A new adult at the first model age whose table history starts there (no
// table ages below the first model age) has no history entry for the year
// before its entry; its earlier state is taken as single without children.

#include <cstdint>

#include "core/job.h"
#include "population/cross_section_status.h"

// row_count is set to unit_count on entry and raised for every new adult.
void generate_cross_section_births_and_couples(Job& job, CrossSectionWork& work,
                                               std::int32_t period, std::int32_t& row_count);
