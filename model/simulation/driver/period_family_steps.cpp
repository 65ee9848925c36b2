#include "simulation/driver/period_family_steps.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_sort.h"
#include "events/child_disability.h"

namespace {

[[noreturn]] void unit_too_large(long long unit, std::int32_t t,
                                 const std::vector<std::pair<long long, std::int32_t>>& rows,
                                 std::size_t first, std::size_t end) {
  std::string listed;
  for (std::size_t k = first; k < end; ++k)
    listed += (k > first ? ", " : "") + std::to_string(rows[k].second);
  fatal_stop({"benefit unit " + std::to_string(unit) + " holds " + std::to_string(end - first) +
                  " adults in year column " + std::to_string(t) + " (rows " + listed + ")",
              "expected at most two adults in a benefit unit", kContactSupport});
}

}  // namespace

void preallocate_spouse_records(Job& job, std::int32_t period) {
  PopulationStore& p = job.population;
  const std::int32_t t = period + 1;
  if (!p.spouse_link.present() || period < 1 || t > p.years_held) return;
  // Rows beyond unit_count may already hold the new adults of this period.
  const auto rows = static_cast<std::int32_t>(std::min(p.age.extent(1), p.spouse_link.extent(1)));
  std::vector<std::pair<long long, std::int32_t>> present;
  present.reserve(static_cast<std::size_t>(rows));
  for (std::int32_t i = 1; i <= rows; ++i) {
    if (!(p.age(i, t) > 0.5)) continue;
    const long long unit = nint64(p.ben_unit(i, t));
    if (unit != 0) present.emplace_back(unit, i);
  }
  parallel_sort_distinct(present);  // each row once: the order is the serial sort's
  for (std::size_t first = 0; first < present.size();) {
    std::size_t end = first + 1;
    while (end < present.size() && present[end].first == present[first].first) ++end;
    if (end - first > 2) unit_too_large(present[first].first, t, present, first, end);
    if (end - first == 2) {
      const std::int32_t a = present[first].second, b = present[first + 1].second;
      p.spouse_link(a, t) = b;
      p.spouse_link(b, t) = a;
    }
    first = end;
  }
}

void reset_child_records(Job& job, std::int32_t period, int records_complete_year) {
  if (period >= 2) update_child_disability_records(job, period - 1, records_complete_year);
  count_disabled_children(job, period);
}

void update_bu_records_for_period(Job& job, std::int32_t period_by_period,
                                  int records_complete_year) {
  const PopulationStore& p = job.population;
  if (period_by_period == 0) {
    const int first = p.reference_period + records_complete_year -
                      nint(job.options.SimulationFrameOptions(3));
    for (int d = std::max(first, 1); d <= p.years_held - 1; ++d)
      preallocate_spouse_records(job, d);
  }
  simulate_child_disability(job, period_by_period, records_complete_year);
}
