#include "simulation/driver/period_family_steps.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/parallel_rows.h"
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

// Identifiers are person numbers, mostly close to the rows of their units:
// folded onto a table keeping their low bits, the rows taken in order find
// their slots close together.
std::uint64_t folded(long long unit) {
  auto f = static_cast<std::uint64_t>(unit);
  f ^= f >> 32;
  f ^= f >> 16;
  return f;
}

// The present rows of each unit identifier of one part of the identifiers
// (a part holds the identifiers whose folded low bits are its number),
// gathered in row order in an open-addressed table of at least twice as many
// slots as rows: a unit's first two rows.
class UnitMembers {
 public:
  UnitMembers(std::size_t rows, int part_bits) : part_bits_(part_bits) {
    std::size_t size = 16;
    while (size < 2 * rows) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }

  void add(long long unit, std::int32_t row) {
    std::size_t k = static_cast<std::size_t>(folded(unit) >> part_bits_) & mask_;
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
  int part_bits_ = 0;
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
  // The identifiers are split into parts, up to one per thread and at most
  // 16; each part takes its rows in row order, so a unit's two rows and the
  // lowest crowded unit are those of one pass over the rows.
  int part_bits = 0;
  while ((1 << part_bits) < max_threads() && part_bits < 4) ++part_bits;
  const std::size_t part_mask = (std::size_t{1} << part_bits) - 1;
  auto part_of = [&](long long unit) { return static_cast<std::size_t>(folded(unit)) & part_mask; };
  std::vector<long long> units(static_cast<std::size_t>(std::max(rows, 0)) + 1, 0);
  std::vector<std::vector<std::size_t>> counts(static_cast<std::size_t>(std::max(1, max_threads())),
                                               std::vector<std::size_t>(part_mask + 1, 0));
  parallel_for_rows(1, rows, [&](int thread_id, std::int64_t row) {
    const auto i = static_cast<std::int32_t>(row);
    const long long unit = p.age(i, t) > 0.5 ? nint64(p.ben_unit(i, t)) : 0;
    units[static_cast<std::size_t>(i)] = unit;
    if (unit != 0) ++counts[static_cast<std::size_t>(thread_id)][part_of(unit)];
  });
  std::vector<UnitMembers> members;
  members.reserve(part_mask + 1);
  for (std::size_t k = 0; k <= part_mask; ++k) {
    std::size_t in_part = 0;
    for (const std::vector<std::size_t>& c : counts) in_part += c[k];
    members.emplace_back(in_part, part_bits);
  }
  auto for_each_part = [&](auto&& body) {
    parallel_for(0, static_cast<std::int64_t>(part_mask) + 1, Schedule::kStatic,
                 [&](int, std::int64_t k) { body(static_cast<std::size_t>(k)); });
  };
  for_each_part([&](std::size_t k) {
    for (std::int32_t i = 1; i <= rows; ++i)
      if (const long long unit = units[static_cast<std::size_t>(i)]; unit != 0 && part_of(unit) == k)
        members[k].add(unit, i);
  });
  bool crowded = false;
  long long lowest = 0;
  for (const UnitMembers& part : members)
    if (long long unit = 0; part.crowded(unit) && (!crowded || unit < lowest)) {
      crowded = true;
      lowest = unit;
    }
  if (crowded) {
    std::vector<std::int32_t> listed;
    for (std::int32_t i = 1; i <= rows; ++i)
      if (units[static_cast<std::size_t>(i)] == lowest) listed.push_back(i);
    unit_too_large(lowest, t, listed);
  }
  // Each row belongs to one unit: the links of different couples touch
  // different cells, in whatever order they are written.
  for_each_part([&](std::size_t k) {
    members[k].for_each_couple([&](std::int32_t a, std::int32_t b) {
      p.spouse_link(a, t) = b;
      p.spouse_link(b, t) = a;
    });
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
