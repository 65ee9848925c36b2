#pragma once
// The household-demography history of one adult of the starting cross-section:
// adults of the benefit unit and children by single year of age at every table
// age from the first age of the demographic tables to the person's age in
// `period`. The history is not read from data: the one-year household step is
// replayed from a single, childless start with the person's own stored draws
// (innovation array 6), so the same draws always give the same history.
//
// Writes innovation arrays 17 (adults) and 18 (children) of the row at table
// ages 1 .. n + 1 + table_age_offset, n = NINT(age - ModelOptions 6). It
// writes one row of run-wide arrays, so threads may rebuild different rows at
// once.

#include <cstdint>

#include "core/job.h"

void initialise_demographics_for_person(Job& job, std::int32_t row, std::int32_t period);

// The person's circumstances in one year of the history: the year of model
// age index g (1 - table_age_offset .. n), which leads from history index
// g + table_age_offset to the next.
struct HouseholdHistoryYear {
  std::int32_t age = 0, year = 0;
  int graduate = 0, student = 0, health = 1;
};
HouseholdHistoryYear household_history_year(const Job& job, std::int32_t row, int g);

// The last model age index of the history of `row` up to `period`
// (n above), after the checks that the row, its age and the innovation arrays
// allow the history; stops the run otherwise.
int household_history_length(const Job& job, std::int32_t row, std::int32_t period);
