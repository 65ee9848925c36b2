#include "core/page_release.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Pages wholly inside a range read 0 afterwards; the bytes of the partial
// pages at its ends, and everything outside it, keep their values.
TEST(GiveBackPages, ClearsTheWholePagesOfEachRangeAndNothingElse) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = 24 * page + (std::size_t{4} << 20) * 3;  // several requests
  struct Case {
    std::size_t offset, bytes;
  };
  const std::vector<std::vector<Case>> tables = {
      {{0, 0}},                                          // nothing
      {{page / 2, page}},                                // no whole page inside
      {{page / 2, 5 * page}},                            // partial ends
      {{3 * page, size - 5 * page}},                     // page-aligned, many requests
      {{7, 2 * page + 11}, {6 * page + 3, 9 * page}},    // two ranges
  };
  for (const int threads : {1, 4}) {
    for (std::size_t t = 0; t < tables.size(); ++t) {
      std::vector<unsigned char> block(size, 0xAB);
      std::vector<PageRange> ranges;
      for (const Case& c : tables[t]) ranges.push_back({block.data() + c.offset, c.bytes});
      give_back_pages(ranges, threads);
      const auto start = reinterpret_cast<std::uintptr_t>(block.data());
      std::size_t wrong = 0;
      for (std::size_t k = 0; k < size; ++k) {
        const std::uintptr_t at = start + k;
        bool cleared = false;
        for (const Case& c : tables[t]) {
          const std::uintptr_t first = (start + c.offset + page - 1) / page * page;
          const std::uintptr_t last = (start + c.offset + c.bytes) / page * page;
          cleared = cleared || (at >= first && at < last);
        }
        wrong += block[k] != (cleared ? 0 : 0xAB);
      }
      EXPECT_EQ(wrong, 0u) << "table " << t << " at " << threads << " threads";
    }
  }
}

}  // namespace
