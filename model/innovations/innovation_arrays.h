#pragma once
// One simulation's random innovations: the draws for every simulated row and
// age, made before the population is simulated (fresh or taken from a stored
// set), and the per-row records that travel with them. Arrays are numbered
// 1 to 24 as the innovation files order them. P rows; N ages of the life
// course (age index a = age - lowest age + 1); A = N + D ages counted from
// the first age of the demographic tables, D of them below the lowest age;
// K child-age planes. A row exchange of the population store leaves every
// array in place: the draws stay with the row number.

#include <optional>

#include "core/arrays.h"

struct Innovations {
  // The set exists from its creation to its release; `take_up_draws` is
  // allocated exactly as long as this holds.
  bool allocated = false;

  Array2<double> wage_shocks;                   //  1  P x N  standard normal
  Array2<double> second_wage_shocks;            //  2  P x N  standard normal
  Array2<double> pension_rate_category_draws;   //  3  P x N  uniform
  Array2<double> labour_status_draws;           //  4  P x N  uniform
  Array2<double> pension_contribution_draws;    //  5  P x N  uniform
  Array2<double> family_event_draws;            //  6  P x A  uniform
  Vec1<double> risky_return_shocks;             //  7  2N-1   standard normal, by calendar year
  Array2<double> education_draws;               //  8  P x N  uniform
  Array2<double> individual_effect_shocks;      //  9  P x 2  standard normal
  std::optional<Array2<double>> saved_health_draws;  // 10  P x N  copy of 11 as created
  Array2<double> health_draws;                  // 11  P x N  uniform, rescaled in place by consumers
  Array2<double> take_up_draws;                 // 12  P x N  uniform
  Array2<double> home_ownership_draws;          // 13  P x N  uniform
  Array2<double> mortgage_draws;                // 14  P x N  uniform
  Array2<double> migration_draws;               // 15  P x N  uniform
  Array2<double> immigration_projection_draws;  // 16  P x N  uniform
  Array2<double> adults_by_age;                 // 17  P x A      start 0
  Array3<double> children_by_age;               // 18  P x A x K  start 0
  Array3<double> disabled_children_by_age;      // 19  P x A x K  start 0
  Vec1<double> education_age_bound_1;           // 20  P          start -1
  Vec1<double> education_age_bound_2;           // 21  P          start 999 (none)
  Array2<double> health_state_by_age;           // 22  P x N      start 0
  Vec1<double> disability_age_mark;             // 23  P          start -1
  Array2<double> carer_status_by_age;           // 24  P x N      start 0
};
