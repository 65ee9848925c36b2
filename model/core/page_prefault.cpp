#include "core/page_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/parallel_for.h"

namespace {

// Pages per request: small enough to share among threads, large enough that a
// request's cost is the faults and not the call.
constexpr std::uintptr_t kChunkBytes = std::uintptr_t{2} << 20;

}  // namespace

void prefault_pages_in_parallel(void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes == 0) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0) return;
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  // Whole pages only: the partial pages at the ends may hold other data.
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t last = (start + bytes) & ~(page - 1);
  if (last <= first) return;
  // A refusal (an older kernel) leaves the pages to fault at the first write.
  auto populate = [](std::uintptr_t from, std::uintptr_t to) {
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  };
  if (omp_in_parallel()) {
    populate(first, last);
    return;
  }
  const std::uintptr_t chunk = std::max(page, kChunkBytes & ~(page - 1));
  const auto chunks = static_cast<std::int64_t>((last - first + chunk - 1) / chunk);
  parallel_for(0, chunks, Schedule::kStatic, [&](int, std::int64_t c) {
    const std::uintptr_t from = first + static_cast<std::uintptr_t>(c) * chunk;
    populate(from, std::min(from + chunk, last));
  });
#else
  (void)begin;
  (void)bytes;
#endif
}
