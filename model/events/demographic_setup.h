#pragma once
// The household-demography history of one adult of the starting cross-section:
// adults of the benefit unit and children by single year of age at every table
// age from the first age of the demographic tables to the person's age in
// `period`. The history is not read from data: the one-year household step is
// replayed from a single, childless start with the person's own stored draws
// (innovation array 6), so the same draws always give the same history.
//
// Writes innovation arrays 17 (adults) and 18 (children) of the row at table
// ages 1 .. n + 1 + table_age_offset, n = NINT(age - ModelOptions 6). Serial
// code only: it writes one row of run-wide arrays.

#include <cstdint>

#include "core/job.h"

void initialise_demographics_for_person(Job& job, std::int32_t row, std::int32_t period);
