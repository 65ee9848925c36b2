#include "analysis/analysis_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.h"
#include "core/parallel_for.h"
#include "testing/fatal_lines.h"
#include "testing/thread_count.h"

namespace {

// Analyses of a few phases each whose items add to their own cells: each
// phase's items read the sums of the phase before (so a phase opened too
// early shows), and the write records the analysis and its sums.
struct Recording {
  std::mutex lock;
  std::vector<std::string> writes;
  std::atomic<bool> thread_out_of_range{false};
};

AnalysisWork summing_work(Recording& rec, int id, int phases, int items, int slow_item = -1) {
  struct Sums {
    std::vector<std::vector<long>> cells;
  };
  auto sums = std::make_shared<Sums>();
  sums->cells.assign(static_cast<std::size_t>(phases) + 1, std::vector<long>(static_cast<std::size_t>(items), 0));
  AnalysisWork w;
  for (int p = 1; p <= phases; ++p)
    w.phase([items] { return std::int64_t{items}; },
            [&rec, sums, p, slow_item](int thread_id, std::int64_t item) {
              if (thread_id < 0 || thread_id >= max_threads()) rec.thread_out_of_range = true;
              if (item == slow_item) std::this_thread::sleep_for(std::chrono::milliseconds(20));
              long before = 1;
              for (long v : sums->cells[static_cast<std::size_t>(p - 1)]) before += v;
              sums->cells[static_cast<std::size_t>(p)][static_cast<std::size_t>(item)] = before + item;
            });
  w.write = [&rec, sums, id, phases] {
    long total = 0;
    for (long v : sums->cells[static_cast<std::size_t>(phases)]) total += v;
    std::lock_guard<std::mutex> guard(rec.lock);
    rec.writes.push_back(std::to_string(id) + ":" + std::to_string(total));
  };
  return w;
}

std::vector<std::string> run_summing_list(int threads) {
  ScopedThreadCount scope(threads);
  Recording rec;
  std::vector<AnalysisWork> list;
  // The first analysis is slow (one long item), the later ones quick, so at
  // 8 threads they are computed long before the first is written.
  list.push_back(summing_work(rec, 0, 3, 5, 2));
  list.push_back(summing_work(rec, 1, 1, 40));
  list.push_back(summing_work(rec, 2, 4, 3));
  list.push_back(AnalysisWork{});  // neither phases nor a write
  list.push_back(summing_work(rec, 4, 0, 0));
  list.push_back(summing_work(rec, 5, 2, 200, 7));
  run_analysis_work(list);
  EXPECT_FALSE(rec.thread_out_of_range);
  return rec.writes;
}

TEST(AnalysisWork, WritesInListOrderWithEachPhaseAfterTheOneBefore) {
  const std::vector<std::string> serial = run_summing_list(1);
  // Phase sums worked out by hand for the first analysis: phase 1 items are
  // 1 + item, phase 2 items 1 + 15 + item, phase 3 items 1 + 90 + item.
  ASSERT_EQ(serial.size(), 5u);
  EXPECT_EQ(serial[0], "0:" + std::to_string(5 * 91 + 10));
  EXPECT_EQ(serial[3], "4:0");
  for (int run = 0; run < 3; ++run) EXPECT_EQ(run_summing_list(8), serial) << "run " << run;
}

TEST(AnalysisWork, SerialStepsRunInTurnAndThePhaseCountIsAskedWhenItOpens) {
  for (const int threads : {1, 8}) {
    ScopedThreadCount scope(threads);
    std::vector<std::string> steps;
    std::atomic<int> items_done{0};
    AnalysisWork w;
    w.step([&] { steps.push_back("open"); });
    w.phase([&] { steps.push_back("count " + std::to_string(items_done.load())); return std::int64_t{6}; },
            [&](int, std::int64_t) { ++items_done; },
            [&] { steps.push_back("then " + std::to_string(items_done.load())); });
    w.phase([&] { steps.push_back("count " + std::to_string(items_done.load())); return std::int64_t{0}; },
            {}, [&] { steps.push_back("empty then"); });
    w.write = [&] { steps.push_back("write " + std::to_string(items_done.load())); };
    run_analysis_work(std::move(w));
    EXPECT_EQ(steps, (std::vector<std::string>{"open", "count 0", "then 6", "count 6", "empty then",
                                               "write 6"}))
        << threads << " threads";
  }
}

// Where a failure arises decides what is written and which stop comes out:
// the first in list order, and within a phase the first in item order.
TEST(AnalysisWork, AFailureStopsAsTheAnalysesRunOneAfterAnotherWould) {
  enum Where { kItem, kThreeItems, kThen, kCount, kWrite };
  const struct {
    Where where;
    int failing;  // analysis
    std::vector<std::string> written;
    std::string stop;
  } cases[] = {
      {kItem, 1, {"0"}, "1 item 5"},
      {kThreeItems, 1, {"0"}, "1 item 3"},
      {kThen, 0, {}, "0 then"},
      {kCount, 2, {"0", "1"}, "2 count"},
      {kWrite, 1, {"0"}, "1 write"},
  };
  for (const int threads : {1, 8})
    for (const auto& c : cases) {
      ScopedThreadCount scope(threads);
      std::mutex lock;
      std::vector<std::string> written;
      std::vector<AnalysisWork> list;
      for (int k = 0; k < 3; ++k) {
        const bool failing = k == c.failing;
        const std::string id = std::to_string(k);
        AnalysisWork w;
        w.phase(
            [=] {
              if (failing && c.where == kCount) fatal_stop({id + " count"});
              return std::int64_t{40};
            },
            [=](int, std::int64_t item) {
              if (failing && c.where == kItem && item == 5) fatal_stop({id + " item 5"});
              if (failing && c.where == kThreeItems && (item == 3 || item == 20 || item == 30)) {
                // At 8 threads item 30 fails first in time and item 20 last.
                if (item != 30) std::this_thread::sleep_for(std::chrono::milliseconds(item == 3 ? 10 : 20));
                fatal_stop({id + " item " + std::to_string(item)});
              }
            },
            [=] {
              if (failing && c.where == kThen) fatal_stop({id + " then"});
            });
        w.write = [=, &lock, &written] {
          if (failing && c.where == kWrite) fatal_stop({id + " write"});
          std::lock_guard<std::mutex> guard(lock);
          written.push_back(id);
        };
        list.push_back(std::move(w));
      }
      const std::vector<std::string> lines = fatal_lines([&] { run_analysis_work(list); });
      EXPECT_EQ(lines, std::vector<std::string>{c.stop}) << threads << " threads";
      EXPECT_EQ(written, c.written) << c.stop << " at " << threads << " threads";
    }
}

}  // namespace
