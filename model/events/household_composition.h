#pragma once
// Composition of a benefit unit (adults, children, children by child group)
// and its equivalence scale 1 + 0.5 (adults - 1) + the child weights: 0.3 for
// a child of a group whose reference age lies less than 13.5 years behind the
// adult's age (0.5 otherwise), 0.3 for every child when children are not held
// by group. Serial code only.

#include <cstdint>

#include "core/job.h"

// Rows 1..n of `period`: counts each present row's children by group from its
// child-slot history (innovation array 18) at its current table age and stores
// na, nk, nk_all and eqs. AnalysisOptions 48 in (1.5, 3.5) stores na and nk
// from the history alone; above 3.5 na and the group total.
void update_household_composition_and_eqscales(Job& job, std::int32_t period, std::int32_t n);

// na, nk, eqs and (children held by group) nk_all of one row and period, from
// the row's histories or, when adults are not held as rows, from the expected
// composition tables. `group_counts` holds one count per child group.
void equivalence_scale_from_population(Job& job, std::int32_t row, std::int32_t period,
                                       std::int32_t age, std::int32_t year,
                                       const Vec1<double>& group_counts);

// One year of a hypothetical unit of the Monte-Carlo imputation: whether it is
// single or a couple next year, the children each group holds next year, and
// the scale of the new state (child weights tested on this year's age). The
// one uniform `draw` serves both choices. `children_next` holds this year's
// counts at entry.
void draw_state_composition_and_scale(const Job& job, std::int32_t age, std::int32_t year,
                                      double cohort_position, std::int32_t education,
                                      std::int32_t health_1, std::int32_t health_2,
                                      double student, double adults_now,
                                      const Vec1<double>& children_now, double draw,
                                      double& adults_next, Vec1<double>& children_next,
                                      double& scale);
