#pragma once
// Large fresh allocations are faulted in by every thread at once: the kernel's
// page faults (finding, zeroing and mapping each page) are most of the cost of
// a first fill of a large array, and a serial fill pays them all on one core.

#include <cstddef>
#include <span>

#include "core/page_range.h"

// Arrays of at least this many bytes are faulted in before their first fill.
inline constexpr std::size_t kPrefaultBytes = std::size_t{4} << 20;

// Maps every whole page of [begin, begin + bytes) writable, the pages split
// among the threads; inside a parallel region the calling thread maps them
// all, one request being still cheaper than a fault per page. The bytes
// themselves are left alone (fresh pages read 0); on a kernel without the
// request it does nothing, and the pages fault in at the first write.
void prefault_pages_in_parallel(void* begin, std::size_t bytes);

// As above, for every range at once: the pages of all of them are split among
// the threads, so that one large range is not left to one thread.
void prefault_ranges_in_parallel(std::span<const PageRange> ranges);
