/*
 * Splits a dead row's wealth evenly among heirs and writes each share into a free inheritance
 * slot. Linked children alive next year come first; only without them, and if no partner died too,
 * is the population scanned for outsiders. The head count fixes the share before anything is
 * given. Donor marks left by one call steer the next, so the order of calls affects who inherits.
 */
#include "events/bequests.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

int education_level_at(const Job& job, std::int32_t row, int age) {
  const PopulationStore& p = job.population;
  if (!(job.options.ModelOptions(62) > 0.5) || !p.education.present()) return 1;
  int e = nint(p.education(row, 1));
  // The comparison is strict and later stages override earlier ones: a stage ending at 22 still
  // gives the old level at age 22 and the next one at 23.
  for (int j = 1; j <= 4; ++j)
    if (nint(p.educndage(row, j)) < age) e = nint(p.education(row, j + 1));
  return e;
}

void bequeath_wealth(Job& job, std::int32_t r, std::int32_t y, bool both_partners_died) {
  PopulationStore& p = job.population;
  const int n1 = y + 1;
  const double W = p.w(r, n1);
  // Written as a negation so that a NaN wealth also returns here.
  if (!(job.options.EconomyOptions(50) > 0.5 && W > 0.5)) return;
  const int places = job.settings.child_place_count;
  const bool links = p.child_link.present() && places >= 1 && p.child_link.extent(2) >= places;

  // The heirs, in the order the distribution reads them.
  std::array<std::int32_t, 2> outside{};
  int outside_count = 0;
  int n = 0;
  if (links)
    for (int j = 1; j <= places && p.child_link(r, j) >= 1; ++j) {
      const std::int32_t c = p.child_link(r, j);
      if (c > p.age.extent(1))
        fatal_stop({"child place " + std::to_string(j) + " of row " + std::to_string(r) +
                        " links row " + std::to_string(c) + ", outside the " +
                        std::to_string(p.age.extent(1)) + " rows of the population",
                    kContactSupport});
      if (p.age(c, n1) > 0.5) ++n;
    }
  if (n == 0 && both_partners_died) return;
  if (n == 0) {
    const int target_age = std::max(20, nint(p.age(r, y) - 25.0));
    const long long region = nint64(p.region(r, y));
    const int deceased_age = nint(p.age(r, y));
    const int e = education_level_at(job, r, deceased_age);
    std::int32_t fallback = 0;
    for (std::int32_t q = 1; q <= p.age.extent(1) && outside_count < 2; ++q) {
      if (!(nint(p.age(q, y)) == target_age && p.age(q, n1) > 0.5 &&
            nint64(p.region(q, y)) == region && education_level_at(job, q, nint(p.age(q, y))) == e))
        continue;
      // A negative donor marks a person still free. Setting it to r makes later calls pass over
      // this row, except as a fallback, which keeps its earlier donor.
      if (p.donor(q) < 0.0) {
        p.donor(q) = r;
        outside[static_cast<std::size_t>(outside_count++)] = q;
      } else if (fallback == 0 && nint(p.inherit_age(q, 1)) == 999) {
        fallback = q;
      }
    }
    if (outside_count == 0 && fallback > 0)
      outside[static_cast<std::size_t>(outside_count++)] = fallback;
    if (outside_count == 0) return;
    n = outside_count;
    // The heirs are also recorded in the deceased's child places that exist.
    if (p.child_link.present())
      for (int j = 1; j <= outside_count && j <= p.child_link.extent(2); ++j)
        p.child_link(r, j) = outside[static_cast<std::size_t>(j - 1)];
  }
  const double share = W / n;
  auto give = [&](std::int32_t h) {
    for (int m = 1; m <= 5; ++m)
      if (nint(p.inherit_age(h, m)) == 999) {
        p.inherit_age(h, m) = p.age(h, n1);
        p.inherit_val(h, m) = share;
        return;
      }
  };
  // Paid from the local array, since the deceased may have fewer child places than heirs.
  if (outside_count > 0) {
    for (int j = 0; j < outside_count; ++j) give(outside[static_cast<std::size_t>(j)]);
    return;
  }
  // Must select the same children as the count above, or the shares would no longer match W / n.
  for (int j = 1; j <= places && p.child_link(r, j) >= 1; ++j) {
    const std::int32_t c = p.child_link(r, j);
    if (p.age(c, n1) > 0.5) give(c);
  }
}
