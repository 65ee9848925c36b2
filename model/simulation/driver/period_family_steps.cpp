#include "simulation/driver/period_family_steps.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/child_disability.h"

namespace {

[[noreturn]] void unit_too_large(long long unit, std::int32_t t,
                                 const std::vector<std::int32_t>& rows) {
  std::string listed;
  for (std::size_t k = 0; k < rows.size(); ++k)
    listed += (k > 0 ? ", " : "") + std::to_string(rows[k]);
  fatal_stop({"benefit unit " + std::to_string(unit) + " holds " + std::to_string(rows.size()) +
                  " adults in year column " + std::to_string(t) + " (rows " + listed + ")",
              "expected at most two adults in a benefit unit", kContactSupport});
}

// The present rows of each unit identifier, gathered in row order in an
// open-addressed table of at least twice as many slots as rows: a unit's
// first two rows. Identifiers are person numbers, mostly close to the rows
// of their units, so they are folded onto the table keeping their low bits:
// the rows are taken in order and their slots lie close together.
class UnitMembers {
 public:
  explicit UnitMembers(std::size_t rows) {
    std::size_t size = 16;
    while (size < 2 * rows) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }

  void add(long long unit, std::int32_t row) {
    auto folded = static_cast<std::uint64_t>(unit);
    folded ^= folded >> 32;
    folded ^= folded >> 16;
    std::size_t k = static_cast<std::size_t>(folded) & mask_;
    while (slots_[k].first != 0 && slots_[k].unit != unit) k = (k + 1) & mask_;
    Slot& slot = slots_[k];
    if (slot.first == 0) {
      slot.unit = unit;
      slot.first = row;
    } else if (slot.second == 0) {
      slot.second = row;
    } else if (!crowded_ || unit < crowded_unit_) {
      crowded_ = true;
      crowded_unit_ = unit;
    }
  }

  // The unit of more than two rows with the lowest identifier, if any.
  bool crowded(long long& unit) const {
    unit = crowded_unit_;
    return crowded_;
  }

  template <typename Body>
  void for_each_couple(Body&& body) const {
    for (const Slot& slot : slots_)
      if (slot.second != 0) body(slot.first, slot.second);
  }

 private:
  struct Slot {
    long long unit = 0;
    std::int32_t first = 0, second = 0;  // rows from 1; 0 none
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  bool crowded_ = false;
  long long crowded_unit_ = 0;
};

}  // namespace

void preallocate_spouse_records(Job& job, std::int32_t period) {
  PopulationStore& p = job.population;
  const std::int32_t t = period + 1;
  if (!p.spouse_link.present() || period < 1 || t > p.years_held) return;
  // Rows beyond unit_count may already hold the new adults of this period.
  const auto rows = static_cast<std::int32_t>(std::min(p.age.extent(1), p.spouse_link.extent(1)));
  auto unit_of = [&](std::int32_t i) { return p.age(i, t) > 0.5 ? nint64(p.ben_unit(i, t)) : 0; };
  UnitMembers members(static_cast<std::size_t>(std::max(rows, 0)));
  for (std::int32_t i = 1; i <= rows; ++i)
    if (const long long unit = unit_of(i); unit != 0) members.add(unit, i);
  if (long long unit = 0; members.crowded(unit)) {
    std::vector<std::int32_t> listed;
    for (std::int32_t i = 1; i <= rows; ++i)
      if (unit_of(i) == unit) listed.push_back(i);
    unit_too_large(unit, t, listed);
  }
  // Each row belongs to one unit: the links of different couples touch
  // different cells, in whatever order they are written.
  members.for_each_couple([&](std::int32_t a, std::int32_t b) {
    p.spouse_link(a, t) = b;
    p.spouse_link(b, t) = a;
  });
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
