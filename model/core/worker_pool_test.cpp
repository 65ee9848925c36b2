#include "core/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/parallel_for.h"
#include "testing/thread_count.h"

// Every item once, for loops of every shape: fewer items than threads, static
// chunks that do not divide the items, one item, and each thread count.
TEST(WorkerPool, EveryItemOnceAndThreadNumbersBelowTheCount) {
  struct Case {
    std::int64_t begin, end;
    Schedule schedule;
  };
  const Case cases[] = {{0, 1, Schedule::kDynamic},   {5, 8, Schedule::kDynamic},
                        {0, 1000, Schedule::kDynamic}, {1, 1001, Schedule::kStatic},
                        {-3, 4, Schedule::kStatic},    {0, 37, Schedule::kStatic}};
  for (const int threads : {1, 2, 3, 8, 15}) {
    ScopedThreadCount count(threads);
    for (const Case& c : cases) {
      std::vector<std::atomic<int>> hits(static_cast<std::size_t>(c.end - c.begin));
      std::atomic<int> highest_thread{0}, wrong_count{0};
      parallel_for(c.begin, c.end, c.schedule, [&](int thread_id, std::int64_t i) {
        hits[static_cast<std::size_t>(i - c.begin)] += 1;
        int seen = highest_thread.load();
        while (thread_id > seen && !highest_thread.compare_exchange_weak(seen, thread_id)) {
        }
        if (max_threads() != threads || !in_parallel_loop()) wrong_count += 1;
      });
      for (const std::atomic<int>& h : hits) ASSERT_EQ(h.load(), 1) << threads << " threads";
      EXPECT_LT(highest_thread.load(), threads);
      EXPECT_EQ(wrong_count.load(), 0) << "max_threads() inside a loop is the loop's count";
    }
    EXPECT_FALSE(in_parallel_loop());
  }
}

// A loop started inside a loop's body runs on that body's thread, with its
// thread number, so the body's scratch stays its own.
TEST(WorkerPool, ALoopInsideALoopKeepsToTheBodysThread) {
  ScopedThreadCount count(8);
  std::vector<std::atomic<int>> hits(64 * 16);
  std::atomic<int> foreign{0};
  parallel_for(0, 64, Schedule::kDynamic, [&](int outer_thread, std::int64_t i) {
    const std::thread::id me = std::this_thread::get_id();
    parallel_for(0, 16, Schedule::kStatic, [&](int inner_thread, std::int64_t j) {
      if (inner_thread != outer_thread || std::this_thread::get_id() != me) foreign += 1;
      hits[static_cast<std::size_t>(i * 16 + j)] += 1;
    });
  });
  for (const std::atomic<int>& h : hits) ASSERT_EQ(h.load(), 1);
  EXPECT_EQ(foreign.load(), 0);
}

// Loops started on two threads at once: one has the pool, the other runs
// alone; both visit every item once.
TEST(WorkerPool, LoopsOfTwoCallersAtOnceBothComplete) {
  ScopedThreadCount count(8);
  constexpr std::int64_t kItems = 20000;
  std::vector<std::atomic<int>> first(kItems), second(kItems);
  auto run = [](std::vector<std::atomic<int>>& hits) {
    ScopedThreadCount inner(8);
    for (int round = 0; round < 50; ++round)
      parallel_for(0, kItems, Schedule::kStatic,
                   [&](int, std::int64_t i) { hits[static_cast<std::size_t>(i)] += 1; });
  };
  std::thread other([&] { run(second); });
  run(first);
  other.join();
  for (std::int64_t i = 0; i < kItems; ++i) {
    ASSERT_EQ(first[static_cast<std::size_t>(i)].load(), 50);
    ASSERT_EQ(second[static_cast<std::size_t>(i)].load(), 50);
  }
}

// A loop ends with its last item, not when every worker has come by: in a
// forked child, where the pool's workers no longer exist, a loop at eight
// threads still ends (behind a barrier of the whole team it would wait for
// ever for threads that will never come).
TEST(WorkerPool, ALoopEndsWithoutWorkersThatNeverCome) {
  ScopedThreadCount count(8);
  std::atomic<std::int64_t> warm{0};
  parallel_for(0, 1000, Schedule::kDynamic, [&](int, std::int64_t i) { warm += i; });
  ASSERT_EQ(warm.load(), 999 * 1000 / 2);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);  // a hang ends the child with a signal, not the test run
    std::atomic<std::int64_t> sum{0};
    parallel_for(0, 10000, Schedule::kStatic, [&](int, std::int64_t i) { sum += i; });
    ::_exit(sum.load() == std::int64_t{9999} * 10000 / 2 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child's loop did not end";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
