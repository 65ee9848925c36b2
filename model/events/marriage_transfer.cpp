/*
 * Turns a child's consumption history, stored by age slot in a parent's row, into period columns
 * of another adult's row, one child per call. The parent's age picks the child group, the group
 * gives the range of places to search, and the copied place is emptied. The group lookup also
 * serves the marriage merge, which stops the run the same way when no group fits.
 */
#include "events/marriage_transfer.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/child_groups.h"

int child_group_for_transfer(const Job& job, int F) {
  const int g = child_group_of_birth_age(job, F);
  if (g == 0)
    fatal_stop({"problem identifying child birth period when transfering",
                "data from spouse to reference adult on marriage"});
  return g;
}

void transfer_spouse_data_on_marriage(Job& job, std::int32_t t, std::int32_t q0,
                                      Vec1<std::int32_t>& grown_child_row) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  if (t < 1 || t > grown_child_row.size() || t > p.age.extent(1) || q0 < 1 || q0 > p.age.extent(2))
    fatal_stop({"transfer of a grown child's history asked for row " + std::to_string(t) +
                    " in column " + std::to_string(q0) + ", outside the population store",
                kContactSupport});
  const std::int32_t s = grown_child_row(t);
  // Cleared before the later exits, so the request is used up even when no place holds a history.
  grown_child_row(t) = 0;
  if (s < 1 || s > p.cons_ind.extent(1) || !p.child_birth_periods.present())
    fatal_stop({"transfer of a grown child's history of row " + std::to_string(t) + " names row " +
                    std::to_string(s) + ", outside the individual consumption records",
                kContactSupport});
  const int A = nint(p.age(t, q0));
  const int M = nint(o.DemographicOptions(6));
  const int g = child_group_for_transfer(job, A - M);
  const int before = child_places_before(job, g);
  // Held to 0..M: with M = 3 and reference age 25, a parent aged 31 gives 6, taken as 3, and one
  // aged 22 gives 0.
  const int c = std::clamp(A - child_reference_age(job, g), 0, M);
  const int b = std::max(1, q0 - c);
  const int cap = child_places_of(job, g);
  if (cap < 1) return;
  Array3<double>& history = p.child_birth_periods;
  const int slots = static_cast<int>(history.extent(2));
  if (before + cap > history.extent(3) || c + 1 > slots)
    fatal_stop({"child places " + std::to_string(before + 1) + " to " +
                    std::to_string(before + cap) + " of row " + std::to_string(t) + " (age slot " +
                    std::to_string(c + 1) + ") lie outside the child consumption records (" +
                    std::to_string(history.extent(3)) + " places, " + std::to_string(slots) +
                    " slots)",
                kContactSupport});
  for (int place = before + cap; place >= before + 1; --place) {
    double largest = history(t, 1, place);
    for (int slot = 2; slot <= slots; ++slot) largest = std::max(largest, history(t, slot, place));
    if (!(largest > 0.01)) continue;
    for (int q = b; q <= q0; ++q) {
      // Period q0 takes slot c + 1 and each earlier period one slot less: with c = 3 and q0 = 3,
      // periods 1 to 3 take slots 2 to 4.
      const int slot = c - (q0 - q) + 1;
      if (slot >= 1) p.cons_ind(s, q) = history(t, slot, place);
    }
    // Zeroing every slot makes the place count as free when move_child_history looks for one.
    for (int slot = 1; slot <= slots; ++slot) history(t, slot, place) = 0.0;
    return;
  }
}
