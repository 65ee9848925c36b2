/*
 * Checks that states are carried forward only into later columns in which the person stays
 * present, with state values that encode their source column. Each case builds a new fixture, sets
 * one row's ages to mark its presence, runs the routine and compares every column with the
 * expected source.
 */
#include "events/labour_state_history.h"

#include <gtest/gtest.h>

#include <vector>

#include "events/events_testing.h"

namespace {

// Rows over 8 columns, reference year 2010 in column 4; the records are given
// up to 2011 (column 5). Every row's states are numbered by column, so a copy
// shows which column it came from.
struct LabourHistoryFixture : EventFixture {
  LabourHistoryFixture() : EventFixture(16, 4, 8, 4) {
    PopulationStore& p = job().population;
    // pubsec is left out of the allocation on purpose: the second test relies on it being absent.
    for (StoreArray2* a : {&p.semp, &p.wage_offer, &p.wage_offer2}) a->allocate(rows, years);
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= years; ++c) {
        p.semp(r, c) = 10 * c;
        p.wage_offer(r, c) = 10 * c + 1;
        p.wage_offer2(r, c) = 10 * c + 2;
      }
  }
  void present_in(int row, int from, int to) {
    for (int c = from; c <= to; ++c) job().population.age(row, c) = 25 + c;
  }
};

TEST(LabourStateHistory, LaterPeriodsCarryTheLastStatesWhileThePersonIsPresent) {
  struct Case {
    const char* what;
    int from, to;                // columns the person is present in
    std::vector<int> source;     // column whose states each column holds afterwards
  };
  // Copying starts one column after the later of entry and column 5. Entry in column 7 therefore
  // makes 8 the first copied column, while a person gone after column 3 gets no copies.
  const std::vector<Case> cases = {
      {"present throughout", 1, 8, {1, 2, 3, 4, 5, 5, 5, 5}},
      {"dies in column 6", 1, 6, {1, 2, 3, 4, 5, 5, 7, 8}},
      {"enters after the given years", 7, 8, {1, 2, 3, 4, 5, 6, 7, 7}},
      {"gone before the given years end", 1, 3, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& k : cases) {
    LabourHistoryFixture f;
    f.present_in(2, k.from, k.to);
    complete_labour_state_history(f.job(), 2, 2011);
    const PopulationStore& p = f.job().population;
    for (int c = 1; c <= f.years; ++c) {
      const int s = k.source[static_cast<std::size_t>(c - 1)];
      EXPECT_EQ(p.semp(2, c), 10 * s) << k.what << ", column " << c;
      EXPECT_EQ(p.wage_offer(2, c), 10 * s + 1) << k.what << ", column " << c;
      EXPECT_EQ(p.wage_offer2(2, c), 10 * s + 2) << k.what << ", column " << c;
      EXPECT_EQ(p.semp(1, c), 10 * c) << "other rows untouched";
    }
  }
}

TEST(LabourStateHistory, AbsentStateArraysAreSkippedAndABadRowStops) {
  LabourHistoryFixture f;
  f.present_in(1, 1, 8);
  ASSERT_FALSE(f.job().population.pubsec.present());
  complete_labour_state_history(f.job(), 1, 2010);
  // Records to 2010 end at column 4, so column 8 holds 10 * 4.
  EXPECT_EQ(f.job().population.semp(1, 8), 40.0);
  const auto lines = fatal_lines([&] { complete_labour_state_history(f.job(), 5, 2010); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "labour-state history asked for row 5");
}

}  // namespace
