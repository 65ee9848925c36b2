#pragma once
// A person's presence in the years held: a positive `age` in a column means
// the person is there. Serial code only.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

// Writes one person's ages into the years held. With a known death age the
// path is carried on from the column of `records_complete_year` (the calendar
// year up to which the records are given) to the death age, the emigration age
// or the last year held. Without one the whole life is walked from the lowest
// model age; when deaths are drawn (SimulationFrameOptions 6) each year after
// the reference year and the immigration age makes a survival test on the
// row's event draw (innovation array 11): death when the death probability p
// is at least the draw x, else the draw becomes (x - p) / (1 - p) for the
// health draw of the same age. The walk never passes the highest model age: a
// person still alive there dies at it. In the history years of a population
// built from starting data (fresh_population_flag 1) the person forms a unit
// of their own.
void fill_person_age_path(Job& job, std::int32_t row, int records_complete_year);

// Every row whose age in `period` is its death age: the records of column
// period + 1 are cleared (the age stays) and so are the forward-projection
// flags of all later columns, when `forward_projection_flags` is given.
void apply_deaths_clear_later_records(Job& job, std::int32_t period,
                                      Array2<std::int32_t>* forward_projection_flags);
