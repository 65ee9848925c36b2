#pragma once
// Reads of derived tables and innovation arrays by indices that come from the
// population (ages, years, levels, regions). An index outside the table stops
// the run naming the table, the index and the extent, so a frame that does not
// cover a person never reads neighbouring memory.

#include <array>
#include <cstdint>
#include <string>

#include "core/arrays.h"
#include "core/fatal.h"

namespace event_reads {

template <typename T, std::size_t Rank>
[[noreturn]] void out_of_range(const ArrayN<T, Rank>& table, const char* name,
                               const std::array<std::int64_t, Rank>& at) {
  std::string index, extent;
  for (std::size_t d = 0; d < Rank; ++d) {
    index += (d ? ", " : "") + std::to_string(at[d]);
    extent += (d ? " x " : "") + std::to_string(table.extent(d + 1));
  }
  fatal_stop({std::string(name) + ": no element (" + index + ")",
              "expected indices within the table's extent " + extent, kContactSupport});
}

}  // namespace event_reads

// Element (idx...) of `table`, stopping the run when it lies outside.
template <typename T, std::size_t Rank, typename... Indices>
const T& table_at(const ArrayN<T, Rank>& table, const char* name, Indices... idx) {
  const std::array<std::int64_t, Rank> at{static_cast<std::int64_t>(idx)...};
  if (!table.in_bounds(at)) event_reads::out_of_range(table, name, at);
  return table(idx...);
}
template <typename T, std::size_t Rank, typename... Indices>
T& table_at(ArrayN<T, Rank>& table, const char* name, Indices... idx) {
  const std::array<std::int64_t, Rank> at{static_cast<std::int64_t>(idx)...};
  if (!table.in_bounds(at)) event_reads::out_of_range(table, name, at);
  return table(idx...);
}
