#include "simulation/driver/inheritance_age_profile.h"

#include <algorithm>

#include "core/nint.h"

Vec1<double> inheritance_age_profile(const Job& job) {
  const OptionRecord& E = job.options.EconomyOptions;
  const int n = job.settings.age_count;
  const int age_before_first = nint(job.options.ModelOptions(6) - 1);
  Vec1<double> profile(n);
  for (int age_idx = 1; age_idx <= n; ++age_idx) {
    const int age = age_before_first + age_idx;
    // The segment whose upper end (ages 39, 49, ..., 79) is the first at or
    // above the age, the last one for every older age.
    const int segment = age <= 39 ? 0 : age <= 49 ? 1 : age <= 59 ? 2 : age <= 69 ? 3 : 4;
    const double upper = E(56 + segment), lower = E(55 + segment);
    const double value = upper + (lower - upper) * (39 + 10 * segment - age) / 10.0;
    profile(age_idx) = std::max(value, 0.0);
  }
  return profile;
}
