#include "core/background_release.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

// Counts its destructions and records the thread of the last one.
struct Tracked {
  std::atomic<int>* destroyed = nullptr;
  std::thread::id* where = nullptr;
  std::vector<double> block;
  Tracked(std::atomic<int>& d, std::thread::id& w) : destroyed(&d), where(&w), block(1 << 20, 1.0) {}
  Tracked(Tracked&& other) noexcept
      : destroyed(std::exchange(other.destroyed, nullptr)), where(other.where), block(std::move(other.block)) {}
  ~Tracked() {
    if (destroyed == nullptr) return;
    *where = std::this_thread::get_id();
    destroyed->fetch_add(1);
  }
};

TEST(BackgroundRelease, DestroysEveryObjectOffTheCallingThreadByTheWait) {
  std::atomic<int> destroyed{0};
  std::thread::id where;
  BackgroundRelease release;
  Tracked first(destroyed, where);
  release.hand_over(std::move(first));
  EXPECT_TRUE(first.block.empty());  // taken over, not copied
  release.hand_over(Tracked(destroyed, where));
  release.wait();
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_NE(where, std::this_thread::get_id());

  release.hand_over(Tracked(destroyed, where));  // usable again after a wait
  release.wait();
  EXPECT_EQ(destroyed.load(), 3);
}

TEST(BackgroundRelease, ItsEndWaitsForWhatWasHandedOver) {
  std::atomic<int> destroyed{0};
  std::thread::id where;
  {
    BackgroundRelease release;
    release.hand_over(Tracked(destroyed, where));
  }
  EXPECT_EQ(destroyed.load(), 1);
}

// The pages named go back before the object is destroyed, off the calling
// thread: the destructor finds the block reading 0 but for the partial pages
// at its ends.
TEST(BackgroundRelease, GivesBackThePagesNamedBeforeTheDestruction) {
  struct Checked : Tracked {
    std::size_t* left;  // values still 1.0 at the destruction
    Checked(std::atomic<int>& d, std::thread::id& w, std::size_t& l) : Tracked(d, w), left(&l) {}
    Checked(Checked&& other) noexcept : Tracked(std::move(other)), left(other.left) {}
    ~Checked() {
      if (destroyed != nullptr) *left = static_cast<std::size_t>(std::count(block.begin(), block.end(), 1.0));
    }
  };
  std::atomic<int> destroyed{0};
  std::thread::id where;
  std::size_t left = 0;
  BackgroundRelease release;
  release.hand_over(Checked(destroyed, where, left), [](Checked& held) {
    return std::vector<PageRange>{{held.block.data(), held.block.size() * sizeof(double)}};
  });
  release.wait();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_NE(where, std::this_thread::get_id());
  const auto page_values = static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / sizeof(double);
  EXPECT_LT(left, 2 * page_values);
}

}  // namespace
