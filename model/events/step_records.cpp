#include "events/step_records.h"

#include <string>

#include "core/fatal.h"
#include "decisions/grid/grid_queries.h"

StateBoundsRecord state_bounds_record(const Job& job, int age_idx) {
  const StateGrid& grid = job.state_grid;
  if (age_idx < 1 || age_idx > grid.state_bounds.size())
    fatal_stop({"state bounds asked for age index " + std::to_string(age_idx) +
                    ", outside the ages of the state grid (1 to " +
                    std::to_string(grid.state_bounds.size()) + ")",
                kContactSupport});
  Vec1<double> lower_now(11), upper_now(11), lower_next(11), upper_next(11);
  get_state_bounds_for_age(grid, age_idx, lower_now, upper_now, lower_next, upper_next);
  StateBoundsRecord r;
  for (int k = 1; k <= 11; ++k) {
    r(kLowerNow + k) = lower_now(k);
    r(kUpperNow + k) = upper_now(k);
    r(kLowerNext + k) = lower_next(k);
    r(kUpperNext + k) = upper_next(k);
  }
  return r;
}
