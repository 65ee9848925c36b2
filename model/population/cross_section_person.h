#pragma once
// A person who enters the projected cross-section in period p. In the
// new-person mode a child who leaves its parents' unit becomes a new adult row
// (identity, links to the parents, birth cohort, region, an education level
// drawn from the parent's, a health state, completed histories, a family
// history up to the entry age, carer status and a wage offer). In the
// existing-row mode a row of the data that reaches the first model age keeps
// its identity. Both then set the money states of the entry period to zero and
// draw the initial human capital and the private-pension scheme state.
// Main thread only.

#include <cstdint>
#include <optional>

#include "core/job.h"
#include "population/cross_section_status.h"

// parent_row and partner_row (0 = none) are rows of period - 1; row_count is
// raised by one in the new-person mode. With existing_row only that row's
// entry-period states are set.
void project_cross_section_person(Job& job, CrossSectionWork& work, std::int32_t parent_row,
                                  std::int32_t partner_row, std::int32_t period,
                                  std::int32_t& row_count,
                                  std::optional<std::int32_t> existing_row = std::nullopt);

// The largest person number of the rows of the store (0 for an empty store).
// A new adult takes the next number: from work.largest_person_number when that
// is kept, else from this scan.
double largest_person_number(const PopulationStore& p);

// The cumulative probabilities of the education categories 1..E that an
// entrant with parent category `parent_category` is drawn from at calendar
// year `year`; a disabled entrant (disabled true) weights the transition
// probabilities by the companion table and renormalises them, so the last
// entry is 1 whenever the transitions of the parent's category sum to 1.
Vec1<double> entrant_education_cumulative(const Job& job, std::int32_t parent_category,
                                          std::int32_t year, bool disabled);
