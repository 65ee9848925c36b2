#include "population/person_histories.h"

#include <gtest/gtest.h>

#include "events/events_testing.h"
#include "numerics/age_year_pension_ages.h"

namespace {

// Three persons born 1984 over the columns 2007..2018 (reference year 2010 in
// column 4), one region, no deaths drawn: each lives to the highest model age.
struct HistoryFixture : EventFixture {
  explicit HistoryFixture(int last_age = 30, int years_held = 12)
      : EventFixture(16, 3, years_held, 4, last_age) {
    JobSettings& s = job().settings;
    s.region_count = 1;
    s.demographic_projection_start_year = 2010;
    s.fresh_population_flag = 0;
    two_health_states_staying_in_the_first();
    PopulationStore& p = job().population;
    p.bcohort.fill(5.0);
    for (int r = 1; r <= rows; ++r) {
      p.age(r, reference_period) = 26;
      p.region(r, reference_period) = 1;
      for (int i = 1; i <= job().innovations.health_state_by_age.extent(2); ++i)
        job().innovations.health_state_by_age(r, i) = 1;
    }
  }
};

TEST(PersonHistories, OneRowAloneAndEveryRowInTurn) {
  HistoryFixture f;
  PopulationStore& p = f.job().population;
  complete_person_histories(f.job(), 2);
  for (int c = 1; c <= f.years; ++c) {
    EXPECT_EQ(p.age(1, c), c == 4 ? 26.0 : 0.0) << c;
    EXPECT_EQ(p.age(3, c), c == 4 ? 26.0 : 0.0) << c;
  }
  // The age path fills the years the person lives through, a year older each
  // column, and the region path covers exactly those from the reference year on.
  int present = 0;
  for (int c = 1; c <= f.years; ++c) {
    if (p.age(2, c) > 0.5) {
      ++present;
      if (c > 1 && p.age(2, c - 1) > 0.5) {
        EXPECT_EQ(p.age(2, c), p.age(2, c - 1) + 1.0) << c;
      }
    }
    if (c >= f.reference_period) {
      EXPECT_EQ(p.region(2, c), p.age(2, c) > 0.5 ? 1.0 : 0.0) << c;
    }
  }
  EXPECT_GT(present, 4);
  EXPECT_EQ(p.death_age(2), 30.0);

  complete_person_histories(f.job());
  for (int r = 1; r <= f.rows; ++r)
    for (int c = 1; c <= f.years; ++c) EXPECT_EQ(p.age(r, c), p.age(2, c)) << r << " " << c;
}

// The disability state comes from the health states the earlier steps leave:
// a person at the threshold health in every year of a life of eleven years
// below the pension age is in the state in each of the ten years that follow
// a year lived.
TEST(PersonHistories, DisabilityStateFromTheHealthHistory) {
  HistoryFixture f(60, 12);
  JobOptions& o = f.job().options;
  o.HealthOptions(44) = 1;
  for (int k = 0; k <= 14; ++k) o.PolicyParameters(kStatePensionAgeSchedule + k) = 65;
  f.job().settings.last_age_before_schedule1 = 20;
  PopulationStore& p = f.job().population;
  p.dlastate.allocate(f.rows, f.years);
  complete_person_histories(f.job(), 2);
  double years_in_state = 0.0;
  int lived = 0;
  for (int c = 1; c <= f.years; ++c) {
    years_in_state += p.dlastate(2, c);
    lived += p.age(2, c) > 0.5;
  }
  EXPECT_EQ(lived, 11);
  EXPECT_EQ(years_in_state, 10.0);
  EXPECT_EQ(p.dlastate(2, 1), 0.0);
}

TEST(PersonHistories, NoRowsInUseRunsNothing) {
  HistoryFixture f;
  PopulationStore& p = f.job().population;
  p.unit_count = 0;
  const Array2<double> ages = p.age;
  complete_person_histories(f.job());
  EXPECT_EQ(p.age.storage(), ages.storage());
  EXPECT_EQ(p.death_age(1), 999.0);
}

}  // namespace
