#include "core/page_range.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <vector>

// Pieces cover exactly the whole pages inside each range, in order, each no
// longer than asked (one page at the least), for piece sizes from none to the
// largest a size can hold.
TEST(PageRange, PiecesCoverTheWholePagesOfEachRangeInOrder) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  ASSERT_GT(page, 0u);
  const std::uintptr_t base = page * 1000;  // addresses only: nothing is touched
  auto at = [&](std::uintptr_t offset) { return reinterpret_cast<void*>(base + offset); };
  const std::vector<PageRange> ranges = {{at(1), 10 * page},              // pages 1 to 9 whole
                                         {at(20 * page), 0},              // empty
                                         {at(30 * page + 5), page},       // no whole page
                                         {at(40 * page), 7 * page + 3}};  // pages 40 to 46 whole
  const struct {
    std::size_t piece_bytes;
    std::size_t pieces;
  } cases[] = {{0, 16},
               {page, 16},
               {3 * page + 1, 3 + 3},
               {4 * page, 3 + 2},
               {std::numeric_limits<std::size_t>::max(), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "piece bytes " << c.piece_bytes);
    const std::vector<PageRange> pieces = whole_page_pieces(ranges, c.piece_bytes);
    ASSERT_EQ(pieces.size(), c.pieces);
    std::vector<std::uintptr_t> covered;
    for (const PageRange& piece : pieces) {
      const auto from = reinterpret_cast<std::uintptr_t>(piece.begin);
      EXPECT_EQ(from % page, 0u);
      EXPECT_EQ(piece.bytes % page, 0u);
      EXPECT_GT(piece.bytes, 0u);
      EXPECT_LE(piece.bytes, std::max<std::size_t>(page, c.piece_bytes));
      for (std::uintptr_t p = from; p < from + piece.bytes; p += page)
        covered.push_back((p - base) / page);
    }
    std::vector<std::uintptr_t> expected;
    for (std::uintptr_t p = 1; p <= 9; ++p) expected.push_back(p);
    for (std::uintptr_t p = 40; p <= 46; ++p) expected.push_back(p);
    EXPECT_EQ(covered, expected);
  }
}
