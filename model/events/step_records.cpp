/*
 * Copies one age's bounds from the state grid into a flat record of four blocks, after checking
 * that the grid covers that age.
 */
#include "events/step_records.h"

#include <string>

#include "core/fatal.h"

StateBoundsRecord state_bounds_record(const Job& job, int age_idx) {
  const StateGrid& grid = job.state_grid;
  if (age_idx < 1 || age_idx > grid.state_bounds.size())
    fatal_stop({"state bounds asked for age index " + std::to_string(age_idx) +
                    ", outside the ages of the state grid (1 to " +
                    std::to_string(grid.state_bounds.size()) + ")",
                kContactSupport});
  // The four vectors that get_state_bounds_for_age gives, read in place so
  // that a unit's step allocates nothing.
  const StateBoundsOfAge& b = grid.state_bounds(age_idx);
  StateBoundsRecord r;
  // Each dimension lands once in every block: dimension 5 is read from slot 4 and written to
  // elements 5, 16, 27 and 38.
  for (int k = 1; k <= 11; ++k) {
    const std::size_t slot = static_cast<std::size_t>(k - 1);
    r(kLowerNow + k) = b.lower_now[slot];
    r(kUpperNow + k) = b.upper_now[slot];
    r(kLowerNext + k) = b.lower_next[slot];
    r(kUpperNext + k) = b.upper_next[slot];
  }
  return r;
}
