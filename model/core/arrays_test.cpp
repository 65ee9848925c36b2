#include "core/arrays.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/nint.h"

TEST(Arrays, ColumnMajorOneBased) {
  Array3<double> a(2, 3, 4);
  EXPECT_EQ(a.size(), 24);
  a(2, 1, 1) = 1.0;
  a(1, 2, 1) = 2.0;
  a(1, 1, 2) = 3.0;
  EXPECT_EQ(a.data()[1], 1.0);
  EXPECT_EQ(a.data()[2], 2.0);
  EXPECT_EQ(a.data()[6], 3.0);
  EXPECT_EQ(a.offset(2, 3, 4), 23u);
}

TEST(Arrays, NegativeExtentIsEmpty) {
  Vec1<double> v(-3);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.extent(1), 0);
}

TEST(Nint, HalvesAwayFromZero) {
  const struct {
    double x;
    int expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {0.5, 1}, {-0.5, -1}, {0.0, 0}, {80.6, 81}};
  for (const auto& c : cases) EXPECT_EQ(nint(c.x), c.expected) << c.x;
}

TEST(Nint, AgreesWithTheLibraryRoundingEverywhere) {
  // Next to halves, where adding 0.5 would round wrongly, at the ends of the
  // int range, beyond it, and over a sweep of ordinary values.
  std::vector<double> xs = {0.49999999999999994, -0.49999999999999994, 0.5000000000000001,
                            1.5, -1.5, 4503599627370495.5, 2147483646.5, -2147483646.5,
                            2147483647.4, -2147483648.4, 1e12 + 0.5, -7e15 - 0.5,
                            std::nextafter(2.5, 0.0), std::nextafter(-2.5, 0.0)};
  for (int k = -200000; k <= 200000; ++k) xs.push_back(k * 0.0625 + k * 1e-7);
  for (double x : xs) {
    if (std::fabs(x) < 2147483647.0) {
      EXPECT_EQ(nint(x), static_cast<int>(std::lround(x))) << x;
    }
    EXPECT_EQ(nint64(x), std::llround(x)) << x;
  }
}

// Large new blocks are faulted in by all threads before their fill; every
// element still starts at 0, at any thread count, whether the block is new,
// reused or grown from one that held values.
TEST(Arrays, LargeResizeStartsAtZeroAtAnyThreadCount) {
  const std::int64_t rows = 3000, columns = 400;  // 9.6 MB, above the prefault size
  ASSERT_GE(static_cast<std::size_t>(rows * columns) * sizeof(double), kPrefaultBytes);
  for (const int threads : {1, 8}) {
    omp_set_num_threads(threads);
    Array2<double> a(rows, columns);
    auto all_zero = [&] {
      return std::all_of(a.storage().begin(), a.storage().end(), [](double x) { return x == 0.0; });
    };
    EXPECT_TRUE(all_zero()) << threads;
    a.fill(7.0);
    a.resize(rows, columns / 2);  // within the block held
    EXPECT_EQ(a.size(), rows * columns / 2);
    EXPECT_TRUE(all_zero()) << threads;
    a.fill(7.0);
    a.resize(rows, columns);  // grown again inside the block's capacity
    EXPECT_TRUE(all_zero()) << threads;
    a.fill(7.0);
    a.resize(rows, columns * 2);  // a new, larger block
    EXPECT_EQ(a.extent(2), columns * 2);
    EXPECT_TRUE(all_zero()) << threads;
    // Blocks given back and taken again (recycled memory, not fresh pages).
    for (int round = 1; round <= 3; ++round) {
      a.fill(7.0);
      a.clear();
      a.resize(rows, columns);
      EXPECT_TRUE(all_zero()) << threads << " round " << round;
    }
  }
  omp_set_num_threads(4);
}

// Elements of a type whose value-initialised form is not all zero bytes start
// at that value in a new large block too, not at the block's zero bytes.
TEST(Arrays, LargeResizeOfAMarkedTypeStartsAtItsOwnStartingValue) {
  struct Marked {
    double value = -1.0;
  };
  Array2<Marked> a(3000, 400);
  ASSERT_GE(static_cast<std::size_t>(a.size()) * sizeof(Marked), kPrefaultBytes);
  EXPECT_TRUE(std::all_of(a.storage().begin(), a.storage().end(),
                          [](const Marked& m) { return m.value == -1.0; }));
}

// The storage's blocks read 0 when taken, recycled ones too, whatever their size.
TEST(Arrays, StorageBlocksReadZeroWhenTaken) {
  for (const std::size_t count : {std::size_t{10}, std::size_t{5000}, std::size_t{1} << 20}) {
    for (int round = 1; round <= 3; ++round) {
      ArrayStorage<double> block;
      block.reserve(count);
      block.resize(count);
      EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](double x) { return x == 0.0; }))
          << count << " round " << round;
      std::fill(block.begin(), block.end(), 7.0);
    }
  }
}

// Faulting in pages never changes a byte, neither inside the range nor in the
// partial pages at its ends.
TEST(Arrays, PrefaultLeavesValuesAlone) {
  std::vector<std::uint8_t> bytes(std::size_t{3} << 20);
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 131 + 7);
  const std::vector<std::uint8_t> before = bytes;
  for (const int threads : {1, 8}) {
    omp_set_num_threads(threads);
    prefault_pages_in_parallel(bytes.data() + 123, bytes.size() - 1000);
    prefault_pages_in_parallel(bytes.data() + 5, 10);  // no whole page
    EXPECT_EQ(bytes, before) << threads;
    // Several ranges at once, ends inside pages, one empty, and the same
    // ranges from inside a parallel region.
    const std::vector<PageRange> ranges = {{bytes.data() + 1, 700'001},
                                           {bytes.data() + 700'002, 0},
                                           {bytes.data() + 900'000, bytes.size() - 900'000}};
    prefault_ranges_in_parallel(ranges);
    EXPECT_EQ(bytes, before) << threads;
#pragma omp parallel
    {
#pragma omp single
      prefault_ranges_in_parallel(ranges);
    }
    EXPECT_EQ(bytes, before) << threads;
  }
  omp_set_num_threads(4);
}
