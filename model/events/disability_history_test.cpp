#include "events/disability_history.h"

#include <gtest/gtest.h>

#include "events/events_testing.h"
#include "numerics/age_year_pension_ages.h"

namespace {

// Model ages 20 to 70; a person born 1950 (three cohorts 1950 to 1954) aged
// 60 to 69 in columns 1 to 10 (2010 to 2019). State pension age 65 for
// everyone, pension-age floor 64; severity threshold 3.
struct DisabilityFixture : EventFixture {
  DisabilityFixture() : EventFixture(16, 2, 10, 1, 70) {
    JobOptions& o = job().options;
    o.SimulationFrameOptions(10) = 1954;
    o.SimulationFrameOptions(11) = 1950;
    o.HealthOptions(44) = 3;
    for (int k : {7, 5, 3, 0, 10, 12}) o.PolicyParameters(kStatePensionAgeSchedule + k) = 999;
    o.PolicyParameters(kStatePensionAgeSchedule + 14) = 65;
    job().settings.last_age_before_schedule1 = 64;
    job().population.dlastate.allocate(rows, years);
    job().population.bcohort(1) = 1.0;
    for (int c = 1; c <= 10; ++c) job().population.age(1, c) = 59 + c;
  }
  void health(std::initializer_list<std::pair<int, double>> states) {
    for (auto [age, s] : states) job().innovations.health_state_by_age(1, age - 19) = s;
  }
  std::vector<int> disabled_ages() {
    std::vector<int> ages;
    for (int c = 1; c <= 10; ++c)
      if (job().population.dlastate(1, c) == 1.0) ages.push_back(59 + c);
    return ages;
  }
};

TEST(DisabilityHistory, EntryBelowThePensionAgeAndTheChainBeyondIt) {
  const struct {
    std::initializer_list<std::pair<int, double>> states;
    std::vector<int> disabled;
    double carried;
  } cases[] = {
      // In at 64 and 65; not at 66 (2 at 65); not at 67 (66 is past 65, chain broken).
      {{{63, 3}, {64, 3}, {65, 2}, {66, 3}}, {64, 65}, 65},
      // The chain carries on past the pension age.
      {{{64, 3}, {65, 3}, {66, 4}}, {65, 66, 67}, 67},
      // Years below the floor less one are never tested.
      {{{60, 5}, {61, 5}, {62, 5}}, {}, -1},
  };
  for (const auto& c : cases) {
    DisabilityFixture f;
    f.health(c.states);
    complete_disability_state_history(f.job(), 1);
    EXPECT_EQ(f.disabled_ages(), c.disabled);
    EXPECT_EQ(f.job().innovations.disability_age_mark(1), c.carried);
  }
}

TEST(DisabilityHistory, GapsAndTheAgeMarkWithoutTheStateArray) {
  DisabilityFixture f;
  f.job().population.dlastate.release();
  f.health({{64, 3}, {65, 3}, {66, 3}});
  f.job().population.age(1, 8) = 0;  // absent at 67
  complete_disability_state_history(f.job(), 1);
  // 64 -> 65 -> 66 carried; 66 -> 67 skipped (absent), mark left at 66.
  EXPECT_EQ(f.job().innovations.disability_age_mark(1), 66.0);
}

}  // namespace
