/*
 * Fills one age of a small grid with distinct numbers and checks that the packed record agrees
 * with the separate grid query, block by block, and that an age beyond the grid stops with a clear
 * message.
 */
#include "events/step_records.h"

#include <gtest/gtest.h>

#include "decisions/grid/grid_queries.h"
#include "events/family_events_testing.h"

namespace {

TEST(StepRecords, BoundsRecordPacksTheFourVectorsOfTheGridQuery) {
  FamilyStoreFixture f(1, 2, 1, 0);
  StateGrid& grid = f.job().state_grid;
  grid.state_bounds.resize(3);
  StateBoundsOfAge b{};
  for (int k = 0; k < 11; ++k) {
    // Steps of 100 between vectors and 1 between slots make a swapped block or shifted slot
    // visible.
    b.lower_now[k] = k;
    b.upper_now[k] = 100 + k;
    b.lower_next[k] = 200 + k;
    b.upper_next[k] = 300 + k;
  }
  grid.state_bounds(2) = b;
  Vec1<double> lo, hi, lo_next, hi_next;
  get_state_bounds_for_age(grid, 2, lo, hi, lo_next, hi_next);
  const StateBoundsRecord r = state_bounds_record(f.job(), 2);
  for (int k = 1; k <= 11; ++k) {
    EXPECT_EQ(r(k), lo(k));
    EXPECT_EQ(r(11 + k), hi(k));
    EXPECT_EQ(r(22 + k), lo_next(k));
    EXPECT_EQ(r(33 + k), hi_next(k));
  }
  // Element 16 is 11 + 5, so slot 4 of the upper bounds: 100 + 4. Element 40 is 33 + 7: 300 + 6.
  EXPECT_EQ(r(16), 104);  // the cap of OPpen at the age
  EXPECT_EQ(r(40), 306);  // business value at the next age
  const auto lines = fatal_lines([&] { state_bounds_record(f.job(), 4); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "state bounds asked for age index 4, outside the ages of the state grid (1 to 3)");
}

}  // namespace
