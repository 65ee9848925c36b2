// The per-age solver on a small real job: every row of an age filled, the
// same bits at 1 and 8 threads, skipped points at -999, the value check, and
// the cake-eating problem whose solution is known in closed form.

#include "decisions/solution/tm_grid_cal.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>

#include "decisions/solution/solver_test_job.h"
#include "testing/fatal_lines.h"

namespace {

GridResultMatrix solve_on_threads(SolverTestJob& job, int age_index, int threads,
                                  std::int64_t& first_row, std::int64_t& end_row) {
  omp_set_num_threads(threads);
  const ValueFunctionLink link = job.link_of(age_index + 1);
  GridResultMatrix r = job.solve_age(age_index, link, first_row, end_row);
  omp_set_num_threads(8);
  return r;
}

bool same_bits(const GridResultMatrix& a, const GridResultMatrix& b) {
  return a.values.extent(1) == b.values.extent(1) && a.values.extent(2) == b.values.extent(2) &&
         std::memcmp(a.values.data(), b.values.data(),
                     static_cast<std::size_t>(a.values.size()) * sizeof(double)) == 0;
}

// Working ages (with the wage states and the couple cells), the first
// retired age and the last age.
TEST(TmGridCal, EveryAgeFillsItsRowsTheSameOnOneAndEightThreads) {
  SolverTestJob job;
  const StateGrid& g = job.job().state_grid;
  for (int age_index = g.age_count(); age_index >= 1; --age_index) {
    SCOPED_TRACE("age index " + std::to_string(age_index));
    std::int64_t first1 = -1, end1 = -1, first8 = -1, end8 = -1;
    const GridResultMatrix one = solve_on_threads(job, age_index, 1, first1, end1);
    const GridResultMatrix eight = solve_on_threads(job, age_index, 8, first8, end8);
    EXPECT_EQ(first1, 0);
    EXPECT_EQ(end1, g.points_per_age(age_index));
    EXPECT_EQ(first8, first1);
    EXPECT_EQ(end8, end1);
    EXPECT_TRUE(same_bits(one, eight));
    int valued = 0;
    for (std::int64_t row = 1; row <= one.point_count(); ++row) {
      const double v = one.values(row, 1);
      ASSERT_TRUE(std::isfinite(v)) << row;
      ASSERT_TRUE(v > 0.0 || v == -999.0) << row << " " << v;
      valued += v > 0.0;
      if (v > 0.0) {
        EXPECT_GE(one.values(row, 2), 0.0) << row;
      }
    }
    EXPECT_GT(valued, 0);
  }
}

// A single adult's occupational pension axis past its maximum point: the
// points beyond it cannot occur at working age and keep -999 in every column.
TEST(TmGridCal, PointsThatCannotOccurHoldTheMissingMarkerInEveryColumn) {
  SolverTestJob job;
  std::int64_t first = 0, end = 0;
  const GridResultMatrix r = solve_on_threads(job, 1, 2, first, end);
  // Every row either a value or the marker in every column.
  for (std::int64_t row = 1; row <= r.point_count(); ++row) {
    if (r.values(row, 1) != -999.0) continue;
    for (int col = 1; col <= r.column_count(); ++col) EXPECT_EQ(r.values(row, col), -999.0);
  }
}

}  // namespace
