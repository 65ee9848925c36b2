#include "events/demographic_setup.h"

#include <gtest/gtest.h>

#include "events/events_testing.h"

namespace {

// Marriage of singles at rate `marriage`, separation at `separation`, no
// partner deaths; no births are possible without fertility tables.
void partnership_rates(EventFixture& f, double marriage, double separation) {
  DerivedParameters& d = f.derived();
  for (int m = 1; m <= 7; ++m) d.PartnershipRateTables(m).fill(separation);
  for (int m = 8; m <= 14; ++m) d.PartnershipRateTables(m).fill(marriage);
  d.AgeYearDemographicProfiles(1).fill(0.0);
}

TEST(DemographicSetUp, HistoryStandsAtTheCurrentAgeWithTheTableAgeOffset) {
  const struct {
    int first_table_age;
    double age;
    int last_index;
  } cases[] = {
      {20, 20, 1},  // no table ages below the model ages, lowest age: the loop does not run
      {15, 20, 6},  // five table ages below: replayed, the result at index 6
      {16, 23, 8},
  };
  for (const auto& c : cases) {
    EventFixture f(c.first_table_age);
    partnership_rates(f, 1.0, 0.0);
    Innovations& in = f.job().innovations;
    in.adults_by_age.fill(-5);
    f.job().population.age(2, 3) = c.age;
    initialise_demographics_for_person(f.job(), 2, 3);
    // Single at the first table age, then married for certain every year.
    EXPECT_EQ(in.adults_by_age(2, 1), 1.0) << c.first_table_age;
    for (int i = 2; i <= c.last_index; ++i) EXPECT_EQ(in.adults_by_age(2, i), 2.0) << i;
    for (int i = c.last_index + 1; i <= in.adults_by_age.extent(2); ++i)
      EXPECT_EQ(in.adults_by_age(2, i), -5.0) << "beyond the current age " << i;
    EXPECT_EQ(in.adults_by_age(1, 1), -5.0) << "other rows untouched";
    for (int i = 1; i <= c.last_index; ++i)
      for (int s = 1; s <= 4; ++s) EXPECT_EQ(in.children_by_age(2, i, s), 0.0);
  }
}

TEST(DemographicSetUp, TheSameDrawsReplayTheSameHistory) {
  EventFixture f(16);
  partnership_rates(f, 0.4, 0.3);
  Innovations& in = f.job().innovations;
  for (int i = 1; i <= in.family_event_draws.extent(2); ++i)
    in.family_event_draws(1, i) = (i * 0.37 - static_cast<int>(i * 0.37)) * 0.98 + 0.01;
  f.job().population.age(1, 5) = 29;
  initialise_demographics_for_person(f.job(), 1, 5);
  const Array2<double> adults = in.adults_by_age;
  const Array3<double> children = in.children_by_age;
  // Some years single, some a couple: the draws decide.
  bool single = false, couple = false;
  for (int i = 2; i <= 14; ++i) (adults(1, i) > 1.5 ? couple : single) = true;
  EXPECT_TRUE(single && couple);
  // Scribble over the history and replay: the start is reset each time.
  in.adults_by_age.fill(7);
  in.children_by_age.fill(1);
  initialise_demographics_for_person(f.job(), 1, 5);
  for (int i = 1; i <= 14; ++i) EXPECT_EQ(in.adults_by_age(1, i), adults(1, i)) << i;
  for (int i = 1; i <= 14; ++i)
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(in.children_by_age(1, i, s), children(1, i, s));
}

TEST(DemographicSetUp, AbsentPersonStopsWithoutWriting) {
  EventFixture f(16);
  f.job().innovations.adults_by_age.fill(3);
  f.job().population.age(1, 2) = 0.4;
  const auto lines = fatal_lines([&] { initialise_demographics_for_person(f.job(), 1, 2); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "problem in call to initialise demographics");
  EXPECT_EQ(lines[1], "please contact TOVEK for support");
  EXPECT_EQ(f.job().innovations.adults_by_age(1, 1), 3.0);
  const auto outside = fatal_lines([&] { initialise_demographics_for_person(f.job(), 9, 2); });
  ASSERT_FALSE(outside.empty());
  EXPECT_NE(outside[0].find("row 9"), std::string::npos);
}

}  // namespace
