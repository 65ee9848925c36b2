#pragma once
// A run of bytes of which the whole pages are mapped ahead of their first
// writes or given back ahead of their free.

#include <cstddef>
#include <span>
#include <vector>

struct PageRange {
  void* begin = nullptr;
  std::size_t bytes = 0;
};

// The whole pages of the ranges (the partial pages at their ends may hold
// other data and are left out), in order, cut into pieces of at most
// `piece_bytes` rounded down to whole pages (one page at the least); none
// where the system's page size is unusable.
std::vector<PageRange> whole_page_pieces(std::span<const PageRange> ranges,
                                         std::size_t piece_bytes);
