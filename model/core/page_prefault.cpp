#include "core/page_prefault.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/parallel_for.h"

namespace {

// Bytes per request: small enough to share among threads, large enough that a
// request's cost is the faults and not the call.
constexpr std::size_t kPieceBytes = std::size_t{2} << 20;

// A refusal (an older kernel) leaves the pages to fault at the first write.
void populate(const PageRange& piece) {
#ifdef MADV_POPULATE_WRITE
  madvise(piece.begin, piece.bytes, MADV_POPULATE_WRITE);
#else
  (void)piece;
#endif
}

}  // namespace

void prefault_ranges_in_parallel(std::span<const PageRange> ranges) {
#ifdef MADV_POPULATE_WRITE
  if (in_parallel_loop()) {
    for (const PageRange& piece :
         whole_page_pieces(ranges, std::numeric_limits<std::size_t>::max()))
      populate(piece);
    return;
  }
  const std::vector<PageRange> pieces = whole_page_pieces(ranges, kPieceBytes);
  parallel_for(0, static_cast<std::int64_t>(pieces.size()), Schedule::kDynamic,
               [&](int, std::int64_t k) { populate(pieces[static_cast<std::size_t>(k)]); });
#else
  (void)ranges;
#endif
}

void prefault_pages_in_parallel(void* begin, std::size_t bytes) {
  const PageRange range{begin, bytes};
  prefault_ranges_in_parallel(std::span<const PageRange>(&range, 1));
}
