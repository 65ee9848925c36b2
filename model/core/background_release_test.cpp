#include "core/background_release.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
