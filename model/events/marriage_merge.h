#pragma once
// A single of year y who is part of a couple in year y + 1: the couple's
// keeping row k (whose retirement status, region, bounds and pension ages the
// couple continues) and joining row o, the balances of year y + 1 merged and
// capped, the value items, wage offers, and the joining adult's children's
// consumption histories moved into the keeping row. Writes the rows of two
// former units: run it in the serial pass after the parallel loop.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

// `records_complete_year`: before it the next year's ben_unit decides the
// keeping row; from it the couple's reference adult is chosen here.
void merge_units_on_marriage(Job& job, std::int32_t r, std::int32_t y, std::int32_t calendar_year,
                             int records_complete_year,
                             Array2<std::int32_t>& forward_projection_flags);

// Moves the consumption history of the child aged `child_age` in year y from
// row `from` (adult aged from_age) into a free place of row `to` (aged
// to_age): the child's group is found from each adult's age at its birth,
// slots 1..min(d_from, d_to) + 1 are copied, higher slots of `to` up to its
// own group age take the last copied value, and the place in `from` is
// cleared. A child whose group age lies outside 0..M, or without a place, is
// passed over (a child without a free place in `to` is dropped).
void move_child_history(Job& job, std::int32_t from, std::int32_t to, int child_age, int from_age,
                        int to_age);
