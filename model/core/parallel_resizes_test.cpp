#include "core/parallel_resizes.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/arrays.h"

namespace {

// An array that records its allocation, as the population store's arrays do.
template <typename T, std::size_t Rank>
class Recorded : public ArrayN<T, Rank> {
 public:
  bool present() const { return present_; }
  template <typename... Extents>
  void allocate(Extents... extents) {
    this->resize(extents...);
    present_ = true;
  }

 private:
  bool present_ = false;
};

struct Shapes {
  Array2<double> big;       // above the size faulted in ahead of its fill
  Array2<double> grown;     // held values before: a resize starts it again at 0
  Array2<double> shrunk;    // held values in a larger block: resized in place, at 0
  Array2<double> recycled;  // a large block given back just before
  Array3<std::int32_t> cube;
  Vec1<double> small;
  Array2<double> emptied;  // an extent of 0
  Recorded<double, 2> recorded;
};

// Every array as its own resize leaves it: the extents asked and all 0.
template <typename A>
void expect_fresh(const A& a, std::vector<std::int64_t> extents, const char* name) {
  std::int64_t count = 1;
  for (std::size_t d = 0; d < extents.size(); ++d) {
    EXPECT_EQ(a.extent(d + 1), extents[d]) << name << " extent " << d + 1;
    count *= extents[d];
  }
  ASSERT_EQ(a.size(), count) << name;
  for (std::int64_t k = 0; k < count; ++k) ASSERT_EQ(a.data()[k], 0) << name << " element " << k;
}

}  // namespace

TEST(ParallelResizes, EveryArrayAsItsOwnResizeLeavesItAtOneAndEightThreads) {
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    omp_set_num_threads(threads);
    Shapes s;
    s.grown.resize(50, 10);
    s.grown.fill(7.5);
    s.emptied.resize(3, 3);
    s.shrunk.resize(3000, 600);
    s.shrunk.fill(-2.0);
    s.recycled.resize(2500, 700);
    s.recycled.fill(3.0);
    s.recycled.clear();
    ParallelResizes resizes;
    resizes.resize(s.small, 17);
    resizes.resize(s.big, 3001, 700);
    resizes.resize(s.grown, 4000, 300);
    resizes.resize(s.cube, 31, 5, 4);
    resizes.resize(s.emptied, 9, 0);
    resizes.resize(s.shrunk, 3000, 500);
    resizes.resize(s.recycled, 2500, 700);
    resizes.allocate(s.recorded, 1000, 6);
    // Marked allocated as queued, shaped only by the run.
    EXPECT_TRUE(s.recorded.present());
    EXPECT_EQ(s.recorded.size(), 0);
    EXPECT_EQ(s.big.size(), 0);
    resizes.run();
    expect_fresh(s.small, {17}, "small");
    expect_fresh(s.big, {3001, 700}, "big");
    expect_fresh(s.grown, {4000, 300}, "grown");
    expect_fresh(s.cube, {31, 5, 4}, "cube");
    expect_fresh(s.emptied, {9, 0}, "emptied");
    expect_fresh(s.shrunk, {3000, 500}, "shrunk");
    expect_fresh(s.recycled, {2500, 700}, "recycled");
    expect_fresh(s.recorded, {1000, 6}, "recorded");
    EXPECT_TRUE(s.recorded.present());
    // The queue is emptied by a run: a second run changes nothing.
    s.small(3) = 2.0;
    resizes.run();
    EXPECT_EQ(s.small(3), 2.0);
  }
  omp_set_num_threads(4);
}

// A request the memory cannot hold reaches the caller as the resize's own
// exception, at any thread count, and the arrays' shapes stay usable.
TEST(ParallelResizes, AFailedRequestReachesTheCaller) {
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    omp_set_num_threads(threads);
    Array2<double> fine, huge;
    ParallelResizes resizes;
    resizes.resize(fine, 100, 100);
    resizes.resize(huge, std::int64_t{1} << 40, std::int64_t{1} << 20);
    bool refused = false;
    try {
      resizes.run();
    } catch (const std::bad_alloc&) {
      refused = true;
    } catch (const std::length_error&) {
      refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(huge.size(), 0);
  }
  omp_set_num_threads(4);
}
