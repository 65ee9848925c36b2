#pragma once
// The cohort position to use for pension purposes at a period: a person's real
// birth-cohort position lies between two integer cohorts whose pension-age
// timetables may disagree at the person's age; the position then snaps to the
// neighbour whose status (pension age passed or not) the person's own
// timetable shares. With flexible pension timing the earliest and the latest
// ages of receipt decide first, inside the window of pension ages. Reads job
// records and `bcohort` only: safe on parallel threads.

#include <cstdint>

#include "core/job.h"

// `period` is the simulation's period index, which gives the age.
double resolve_pension_cohort_position(const Job& job, std::int32_t row, std::int32_t period);
