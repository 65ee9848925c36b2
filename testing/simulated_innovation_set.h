#pragma once
// An innovation set of a job's shape filled as a simulation leaves it: normal
// and uniform draws, small whole counts in the household histories (mostly
// 0, as most rows hold no child of most ages) and the age records, for tests
// and benchmarks of the stored forms.

#include <cstdint>
#include <vector>

#include "innovations/innovation_arrays.h"
#include "innovations/innovation_files.h"
#include "innovations/standard_normal.h"
#include "innovations/uniform_generator.h"

struct SimulatedSetShape {
  int rows = 100;       // P
  int ages = 81;        // N
  int table_ages = 96;  // A
  int planes = 20;      // K
};

inline void fill_simulated_innovation_set(Innovations& set, const SimulatedSetShape& shape,
                                          std::uint64_t seed) {
  const int p = shape.rows, n = shape.ages, a = shape.table_ages, k = shape.planes;
  for (auto* m : {&set.wage_shocks, &set.second_wage_shocks, &set.pension_rate_category_draws,
                  &set.labour_status_draws, &set.pension_contribution_draws, &set.education_draws,
                  &set.health_draws, &set.take_up_draws, &set.home_ownership_draws,
                  &set.mortgage_draws, &set.migration_draws, &set.immigration_projection_draws,
                  &set.health_state_by_age, &set.carer_status_by_age})
    m->resize(p, n);
  set.family_event_draws.resize(p, a);
  set.adults_by_age.resize(p, a);
  set.individual_effect_shocks.resize(p, 2);
  set.risky_return_shocks.resize(2 * n - 1);
  set.children_by_age.resize(p, a, k);
  set.disabled_children_by_age.resize(p, a, k);
  set.education_age_bound_1.resize(p);
  set.education_age_bound_2.resize(p);
  set.disability_age_mark.resize(p);
  set.allocated = true;

  LecuyerStream stream(seed);
  auto positions = stored_positions(set, true);
  for (int position = 1; position <= kStoredPositions; ++position) {
    const PositionView& view = positions[static_cast<std::size_t>(position - 1)];
    const auto count = static_cast<std::size_t>(view.rows * view.columns * view.planes);
    std::vector<double> u(count);
    stream.fill(u);
    for (std::size_t e = 0; e < count; ++e) {
      double& x = view.data[e];
      if (view.uniform) {
        x = u[e];
      } else if (position <= 9) {  // the normal draws, below
        continue;
      } else if (position == 16) {  // adults: 0, 1 or 2
        x = static_cast<double>(static_cast<int>(u[e] * 3));
      } else if (position == 17 || position == 18) {  // children of an age: few
        x = u[e] < 0.9 ? 0.0 : 1.0;
      } else if (position == 19 || position == 20 || position == 22) {  // ages or none
        x = u[e] < 0.5 ? (position == 20 ? 999.0 : -1.0)
                       : static_cast<double>(16 + static_cast<int>(u[e] * 10));
      } else {  // states by age: 0 to 4
        x = static_cast<double>(static_cast<int>(u[e] * 5));
      }
    }
    if (!view.uniform && position <= 9)
      fill_standard_normal(stream, view.data, static_cast<int>(view.rows),
                           static_cast<int>(view.columns));
  }
}

// The extents a reading job derives from the header of such a set.
inline StoredShape simulated_set_stored_shape(const SimulatedSetShape& shape) {
  StoredShape s;
  s.rows = shape.rows;
  s.ages = shape.ages;
  s.table_ages = shape.table_ages;
  s.planes = shape.planes;
  return s;
}
