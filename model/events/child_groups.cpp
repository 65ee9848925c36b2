/*
 * Maps a parent's age at a birth to a child group by walking adjoining age windows, each starting
 * one above the previous top, and reads group sizes and reference ages from the options on every
 * call.
 */
#include "events/child_groups.h"

#include <cmath>

#include "core/nint.h"

int child_group_count_of(const Job& job) { return nint(job.options.DemographicOptions(7)); }

int child_group_window_top(const Job& job, int group) {
  const OptionRecord& d = job.options.DemographicOptions;
  if (group >= child_group_count_of(job)) return nint(job.options.ModelOptions(7));
  // Reference ages 25 and 30 give 27.5 + 0.01, cut to 27, so the next group starts at 28.
  return static_cast<int>(std::trunc((d(7 + 2 * group) + d(9 + 2 * group)) * 0.5 + 0.01));
}

int child_group_of_birth_age(const Job& job, int F) {
  const int G = child_group_count_of(job);
  int low = 0;
  for (int g = 1; g <= G; ++g) {
    const int top = child_group_window_top(job, g);
    if (F >= low && F <= top) return g;
    low = top + 1;
  }
  return 0;
}

int child_places_before(const Job& job, int group) {
  int places = 0;
  for (int g = 1; g < group; ++g) places += child_places_of(job, g);
  return places;
}

int child_places_of(const Job& job, int group) {
  return nint(job.options.DemographicOptions(6 + 2 * group));
}

int child_reference_age(const Job& job, int group) {
  return nint(job.options.DemographicOptions(7 + 2 * group));
}
