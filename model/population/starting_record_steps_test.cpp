#include "population/starting_record_steps.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A failure planted at one row and step.
struct Planted {
  std::int64_t row;
  int step;  // 0 and 2 parallel, 1 in row order
};

// Runs three steps over `rows` rows with the planted failures, and returns
// what was reported ("" when nothing failed) and the rows the in-order step
// saw, in the order it saw them.
std::string run_steps(std::int64_t rows, const std::vector<Planted>& planted, std::int64_t failing_read,
                      std::vector<std::int64_t>& seen_in_order) {
  auto fail_if_planted = [&](std::int64_t row, int step) {
    for (const Planted& p : planted)
      if (p.row == row && p.step == step)
        throw std::runtime_error("row " + std::to_string(row) + " step " + std::to_string(step));
  };
  RowStepsInTurn steps(rows);
  steps.fails_at(failing_read, [&] { throw std::runtime_error("read " + std::to_string(failing_read)); });
  steps.parallel([&](int, std::int64_t row) { fail_if_planted(row, 0); });
  steps.in_order([&](std::int64_t row) {
    seen_in_order.push_back(row);
    fail_if_planted(row, 1);
  });
  steps.parallel([&](int, std::int64_t row) { fail_if_planted(row, 2); });
  try {
    steps.finish();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// The failure reported is that of the first row, in turn, at its first
// failing step, whichever thread meets which failure first; the in-order
// step sees the rows in order, up to the first row that failed before it.
TEST(RowStepsInTurn, TheFirstRowInTurnFailsAtOneAndEightThreads) {
  const struct {
    const char* name;
    std::vector<Planted> planted;
    std::int64_t failing_read;  // 0: none
    std::string reported;
    std::int64_t seen_in_order;  // rows the in-order step saw
  } cases[] = {
      {"nothing fails", {}, 0, "", 1000},
      {"one row, one step", {{700, 2}}, 0, "row 700 step 2", 1000},
      {"rows of different runs, one step", {{900, 0}, {300, 0}}, 0, "row 300 step 0", 299},
      {"a later step at an earlier row", {{600, 0}, {20, 2}}, 0, "row 20 step 2", 599},
      {"two steps at one row", {{400, 2}, {400, 0}}, 0, "row 400 step 0", 399},
      {"in order before parallel", {{257, 1}, {900, 0}}, 0, "row 257 step 1", 257},
      {"in order after an earlier parallel failure", {{256, 0}, {257, 1}}, 0, "row 256 step 0", 255},
      {"a read before the rows' failures", {{800, 0}}, 500, "read 500", 499},
      {"a read after a row's failure", {{100, 2}}, 500, "row 100 step 2", 499},
      {"the first and last rows", {{1000, 0}, {1, 2}}, 0, "row 1 step 2", 999},
  };
  for (const auto& c : cases) {
    for (int threads : {1, 8}) {
      const int saved = omp_get_max_threads();
      omp_set_num_threads(threads);
      std::vector<std::int64_t> seen;
      const std::string reported = run_steps(1000, c.planted, c.failing_read, seen);
      omp_set_num_threads(saved);
      EXPECT_EQ(reported, c.reported) << c.name << " at " << threads << " threads";
      std::vector<std::int64_t> expected(static_cast<std::size_t>(c.seen_in_order));
      for (std::size_t k = 0; k < expected.size(); ++k) expected[k] = static_cast<std::int64_t>(k) + 1;
      EXPECT_EQ(seen, expected) << c.name << " at " << threads << " threads";
    }
  }
}
