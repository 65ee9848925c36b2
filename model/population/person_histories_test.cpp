#include "population/person_histories.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "events/events_testing.h"
#include "numerics/age_year_pension_ages.h"
#include "testing/fatal_lines.h"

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

// 300 persons born 1976 to 1984 in three regions, a new population (the
// regions and health states of the years before 2010 drawn backward), deaths
// drawn, health states mixing and disability from the health states: every
// step has work on every row, and the rows differ.
struct ManyRowsFixture : EventFixture {
  ManyRowsFixture() : EventFixture(16, 300, 12, 4, 40) {
    JobOptions& o = job().options;
    JobSettings& s = job().settings;
    s.region_count = 3;
    s.demographic_projection_start_year = 2010;
    s.fresh_population_flag = 1;
    s.last_age_before_schedule1 = 20;
    s.birth_cohort_count = 9;
    o.SimulationFrameOptions(10) = 1984;
    o.SimulationFrameOptions(11) = 1976;
    o.SimulationFrameOptions(12) = 9;
    o.SimulationFrameOptions(6) = 1;  // deaths drawn
    o.HealthOptions(44) = 2;          // disabled from health state 2
    for (int k = 0; k <= 14; ++k) o.PolicyParameters(kStatePensionAgeSchedule + k) = 65;
    derived().AgeYearDemographicProfiles(1).fill(0.1);
    two_health_states_staying_in_the_first();
    const int N = s.age_count;
    DerivedParameters& d = derived();
    for (int i = 1; i <= N; ++i)
      for (int from = 1; from <= 2; ++from) {
        for (int v = 1; v <= 2; ++v) {
          d.HealthTransitionSecondTable(i, from, 1, v, 1) = 0.8;
          d.HealthTransitionSecondTable(i, from, 2, v, 1) = 0.2;
        }
        for (int k = 1; k <= 3; ++k) d.HealthTransitionFirstTable(i, from, 1, k) = 0.5;
      }
    MigrationTables& m = job().migration;
    m.M1.resize(13, 3, 3);
    m.M2.resize(13, 3);
    for (int b = 1; b <= 13; ++b)
      for (int i = 1; i <= 3; ++i) {
        m.M2(b, i) = 0.2 + 0.1 * i;
        for (int j = 1; j <= 3; ++j) m.M1(b, i, j) = i == j ? 0.8 : 0.1;
      }
    Innovations& in = job().innovations;
    in.migration_draws.resize(rows, N);
    PopulationStore& p = job().population;
    p.dlastate.allocate(rows, years);
    p.student.allocate(rows, years);
    for (int r = 1; r <= rows; ++r) {
      p.bcohort(r) = 1 + r % 9;
      p.age(r, reference_period) = 2010 - (1976 + r % 9);
      p.region(r, reference_period) = 1 + r % 3;
      for (int i = 1; i <= N; ++i) {
        in.health_state_by_age(r, i) = 1 + (r + i) % 2;
        in.health_draws(r, i) = 0.05 + 0.9 * ((r * 7 + i * 13) % 97) / 97.0;
        in.migration_draws(r, i) = 0.05 + 0.9 * ((r * 11 + i * 5) % 89) / 89.0;
      }
    }
  }
};

// The rows of a whole-population completion run in parallel: every record
// they write is the same at one thread and at eight, and a stop names the
// first failing row, as in turn.
TEST(PersonHistories, EveryRowAtOneAndEightThreadsAlike) {
  struct Result {
    std::vector<double> age, region, death_age, dlastate, student, health, draws, marks;
    bool operator==(const Result&) const = default;
  };
  auto run = [](int threads) {
    ManyRowsFixture f;
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    complete_person_histories(f.job());
    omp_set_num_threads(saved);
    const PopulationStore& p = f.job().population;
    const Innovations& in = f.job().innovations;
    return Result{p.age.to_vector(),      p.region.to_vector(),   p.death_age.to_vector(),
                  p.dlastate.to_vector(), p.student.to_vector(),  in.health_state_by_age.to_vector(),
                  in.health_draws.to_vector(), in.disability_age_mark.to_vector()};
  };
  const Result one = run(1);
  EXPECT_TRUE(run(8) == one);
  int died = 0, moved = 0, disabled = 0;
  for (int r = 1; r <= 300; ++r) died += one.death_age[r - 1] < 40;
  for (double v : one.region) moved += v > 1.5;
  for (double v : one.dlastate) disabled += v > 0.5;
  EXPECT_GT(died, 10);
  EXPECT_GT(moved, 100);
  EXPECT_GT(disabled, 50);

  auto stop = [](int threads) {
    ManyRowsFixture f;
    Innovations& in = f.job().innovations;
    for (int r : {120, 260})
      for (int i = 1; i <= in.health_state_by_age.extent(2); ++i) in.health_state_by_age(r, i) = 7;
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::vector<std::string> lines = fatal_lines([&] { complete_person_histories(f.job()); });
    omp_set_num_threads(saved);
    return lines;
  };
  const std::vector<std::string> serial = stop(1);
  ASSERT_FALSE(serial.empty());
  EXPECT_NE(serial.front().find("row 120 "), std::string::npos) << serial.front();
  EXPECT_EQ(stop(8), serial);
}

}  // namespace
