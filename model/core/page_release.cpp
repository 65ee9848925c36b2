#include "core/page_release.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Bytes per request: a short hold of the address-space lock each.
constexpr std::uintptr_t kRequestBytes = std::uintptr_t{4} << 20;

struct Request {
  std::uintptr_t from, to;
};

std::vector<Request> requests_for(std::span<const PageRange> ranges) {
  std::vector<Request> requests;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0) return requests;
  const std::uintptr_t step = std::max(page, kRequestBytes & ~(page - 1));
  for (const PageRange& range : ranges) {
    const auto start = reinterpret_cast<std::uintptr_t>(range.begin);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + range.bytes) & ~(page - 1);
    for (std::uintptr_t from = first; from < last; from += step)
      requests.push_back({from, std::min(from + step, last)});
  }
  return requests;
}

}  // namespace

void give_back_pages(std::span<const PageRange> ranges, int threads) {
  const std::vector<Request> requests = requests_for(ranges);
  if (requests.empty()) return;
  std::atomic<std::size_t> next{0};
  auto give_back = [&] {
    for (std::size_t k = next.fetch_add(1); k < requests.size(); k = next.fetch_add(1))
      madvise(reinterpret_cast<void*>(requests[k].from), requests[k].to - requests[k].from,
              MADV_DONTNEED);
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
