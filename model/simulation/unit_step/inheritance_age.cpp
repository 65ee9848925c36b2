/*
 * Finds the age of the row's lowest wealth by walking its period columns, then, unless an early
 * exit applies, inverts the cumulative profile weights from that age with one uniform draw.
 */
#include "simulation/unit_step/inheritance_age.h"

#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/event_table_reads.h"

int draw_inheritance_age(const Vec1<double>& profile, int first_age, int first, int last,
                         double u) {
  auto weight = [&](int age) {
    return table_at(profile, "inheritance_age_profile", age - first_age + 1);
  };
  double total = 0.0;
  // Truncating each partial sum drops fractions: weights 1.5 and 1.5 total 2, while 0.6 and 0.6
  // total 0 and yield `first`.
  for (int age = first; age <= last; ++age) total = std::trunc(total + weight(age));
  if (!(total > 0.0)) return first;
  double share = 0.0;
  for (int age = first; age <= last; ++age) {
    share += weight(age) / total;
    // The strict test keeps a leading age of zero weight from being picked at u = 0.
    if (share > u) return age;
  }
  // The truncated total is at most the sum of the weights, so the shares
  // reach 1 and only a draw of 1 or more gets here.
  return last;
}

void choose_inheritance_age(Job& job, std::int32_t row, std::int32_t column,
                            const Vec1<double>& profile) {
  PopulationStore& p = job.population;
  const double first_age_real = job.options.ModelOptions(6);
  const int F = nint(first_age_real);
  const int A = nint(p.age(row, p.reference_period));
  if (A - 1 <= F) {
    p.inherit_age(row, 1) = first_age_real;
    return;
  }
  int m = F;
  double M = std::trunc(p.w(row, column));
  for (std::int32_t c = column + 1; c <= p.reference_period - 1; ++c) {
    // The minimum is held truncated but compared with untruncated wealth, so 100.2 does not
    // displace an earlier 100.7 (held as 100), and ties keep the earlier age.
    if (M > p.w(row, c)) {
      M = std::trunc(p.w(row, c));
      m = nint(p.age(row, c));
    }
  }
  if (m == A - 1) {
    p.inherit_age(row, 1) = m;
    return;
  }
  const double u = table_at(job.innovations.health_draws, "health innovations", row, 1);
  p.inherit_age(row, 1) = draw_inheritance_age(profile, F, m, A - 1, u);
}
