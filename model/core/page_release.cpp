#include "core/page_release.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Bytes per request: a short hold of the address-space lock each.
constexpr std::size_t kRequestBytes = std::size_t{4} << 20;

}  // namespace

void give_back_pages(std::span<const PageRange> ranges, int threads) {
  const std::vector<PageRange> requests = whole_page_pieces(ranges, kRequestBytes);
  if (requests.empty()) return;
  std::atomic<std::size_t> next{0};
  auto give_back = [&] {
    for (std::size_t k = next.fetch_add(1); k < requests.size(); k = next.fetch_add(1))
      madvise(requests[k].begin, requests[k].bytes, MADV_DONTNEED);
  };
  const std::size_t helpers =
      std::min(static_cast<std::size_t>(std::max(threads - 1, 0)), requests.size() - 1);
  std::vector<std::thread> started;
  started.reserve(helpers);
  for (std::size_t k = 0; k < helpers; ++k) {
    try {
      started.emplace_back(give_back);
    } catch (const std::system_error&) {
      break;  // the threads started, and this one, take the rest
    }
  }
  give_back();
  for (std::thread& t : started) t.join();
}
