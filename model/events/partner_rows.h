#pragma once
// The unit's values written from the reference row r into the partner's row
// s, so that both rows of a couple carry them: the current-year copy (every
// couple whose year is closed) and the next-year records of a couple that
// continues. The partner's individual consumption is the unit's total less
// the reference adult's share and the children's.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

// `age` is the reference adult's age in year y.
void copy_partner_current_year(Job& job, std::int32_t r, std::int32_t s, std::int32_t y,
                               std::int32_t age);

// Continuation marks of year y + 1 for both rows of a continuing couple; an
// absent row must have died or emigrated, else the run stops.
void mark_continuing_couple(Job& job, std::int32_t r, std::int32_t s, std::int32_t y,
                            Array2<std::int32_t>& forward_projection_flags);

// The next-year records of a continuing couple (y < years_held).
void copy_partner_next_year(Job& job, std::int32_t r, std::int32_t s, std::int32_t y);

// The stop of a row absent next year that neither died nor emigrated.
[[noreturn]] void marital_transition_problem();
