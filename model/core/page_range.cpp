/*
 * Cuts address ranges into page-aligned pieces by integer arithmetic, without touching the memory.
 */
#include "core/page_range.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

std::vector<PageRange> whole_page_pieces(std::span<const PageRange> ranges,
                                         std::size_t piece_bytes) {
  std::vector<PageRange> pieces;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return pieces;
  const auto page = static_cast<std::uintptr_t>(page_size);
  // The masks below round correctly only for a power of two.
  if ((page & (page - 1)) != 0) return pieces;
  // With 4096-byte pages, 10000 gives 8192 and 100 gives 4096; step is never 0, so the loop
  // advances.
  const std::uintptr_t step =
      std::max(page, static_cast<std::uintptr_t>(piece_bytes) & ~(page - 1));
  for (const PageRange& range : ranges) {
    const auto start = reinterpret_cast<std::uintptr_t>(range.begin);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + range.bytes) & ~(page - 1);
    for (std::uintptr_t from = first; from < last;) {
      // Comparing the remainder keeps from + step from overflowing when step is huge.
      const std::uintptr_t to = last - from > step ? from + step : last;
      pieces.push_back({reinterpret_cast<void*>(from), static_cast<std::size_t>(to - from)});
      from = to;
    }
  }
  return pieces;
}
