#include "events/age_path.h"

#include <gtest/gtest.h>

#include "events/events_testing.h"

namespace {

// Columns 1..12 are the years 2007..2018, the reference year 2010 in column 4.
constexpr int kRef = 4;

TEST(AgePath, KnownDeathAgeCarriesThePathOnToDeathOrEmigration) {
  const struct {
    double death_age, emig_age;
    std::vector<double> ages;  // columns 6..10
  } cases[] = {
      {80, 999, {78, 79, 80, 0, 0}},
      {75, 70, {68, 69, 0, 0, 0}},   // nothing from the year 70 would be reached
      {999.5, 999, {78, 78, 78, 78, 78}},  // rounds to 1000: not "unknown", runs to the last column
  };
  for (const auto& c : cases) {
    EventFixture f(16, 2, 12, kRef, 85);
    f.job().options.SimulationFrameOptions(4) = 10;
    PopulationStore& p = f.job().population;
    p.death_age(1) = c.death_age;
    p.emig_age(1) = c.emig_age;
    for (int col = 7; col <= 12; ++col) p.age(1, col) = col == 7 ? 0 : 78;  // stale later ages
    p.age(1, 6) = c.ages[0];
    if (c.death_age > 999) {
      fill_person_age_path(f.job(), 1, 2012);
      for (int col = 7; col <= 12; ++col) EXPECT_EQ(p.age(1, col), 78 + col - 6);
      continue;
    }
    for (int col = 7; col <= 12; ++col) p.age(1, col) = 0;
    fill_person_age_path(f.job(), 1, 2012);  // column 6
    for (int k = 0; k < 5; ++k) EXPECT_EQ(p.age(1, 6 + k), c.ages[k]) << c.death_age << " " << k;
  }
  // Records complete to the last simulated year: nothing to do.
  EventFixture f(16, 2, 12, kRef, 85);
  f.job().options.SimulationFrameOptions(4) = 3;
  f.job().population.death_age(1) = 80;
  f.job().population.age(1, 6) = 70;
  fill_person_age_path(f.job(), 1, 2012);
  EXPECT_EQ(f.job().population.age(1, 7), 0.0);
}

TEST(AgePath, WithoutDrawnDeathsTheWholeLifeInTheYearsHeld) {
  EventFixture f(16, 2, 12, kRef);
  PopulationStore& p = f.job().population;
  p.bcohort(1) = 3.0;  // born 1984: 23 in 2007, 30 in 2014
  p.ben_unit.fill(-1);
  fill_person_age_path(f.job(), 1, 2010);
  EXPECT_EQ(p.death_age(1), 30.0);
  for (int col = 1; col <= 12; ++col)
    EXPECT_EQ(p.age(1, col), col <= 8 ? 22.0 + col : 0.0) << col;
  // History years: a unit of one's own.
  for (int col = 1; col <= 12; ++col) EXPECT_EQ(p.ben_unit(1, col), col < kRef ? 1.0 : -1.0);
  // An emigrant at 28 is absent from that year on.
  p.age.fill(0);
  p.death_age(2) = 999;
  p.bcohort(2) = 3.0;
  p.emig_age(2) = 28;
  fill_person_age_path(f.job(), 2, 2010);
  for (int col = 1; col <= 12; ++col)
    EXPECT_EQ(p.age(2, col), col <= 5 ? 22.0 + col : 0.0) << col;
}

TEST(AgePath, SurvivalTestsRescaleTheDrawOrSetTheDeathAge) {
  EventFixture f(16, 2, 12, kRef);
  f.job().options.SimulationFrameOptions(6) = 1;
  f.derived().AgeYearDemographicProfiles(1).fill(0.1);
  PopulationStore& p = f.job().population;
  Array2<double>& draws = f.job().innovations.health_draws;
  p.bcohort(1) = 3.0;  // 26 in the reference year 2010 (age index 7)
  draws(1, 7) = 0.01;  // no test in the reference year
  draws(1, 8) = 0.30;  // 27: survives
  draws(1, 9) = 0.05;  // 28: dies
  fill_person_age_path(f.job(), 1, 2010);
  EXPECT_EQ(p.death_age(1), 28.0);
  EXPECT_EQ(draws(1, 7), 0.01);
  EXPECT_NEAR(draws(1, 8), 0.2 / 0.9, 1e-15);
  EXPECT_EQ(draws(1, 9), 0.05);
  for (int col = 1; col <= 12; ++col)
    EXPECT_EQ(p.age(1, col), col <= 6 ? 22.0 + col : 0.0) << col;

  // An immigrant aged 27 in the year of arrival is present without a test.
  p.bcohort(2) = 3.0;
  p.immig_age(2) = 27;
  draws(2, 8) = 0.01;
  draws(2, 9) = 0.30;
  draws(2, 10) = 0.30;
  draws(2, 11) = 0.30;
  fill_person_age_path(f.job(), 2, 2010);
  EXPECT_EQ(draws(2, 8), 0.01);
  EXPECT_EQ(p.age(2, 5), 27.0);
  // Never dies by the table: the life still ends at the highest age, 30.
  EXPECT_EQ(p.death_age(2), 30.0);
  EXPECT_EQ(p.age(2, 8), 30.0);
  EXPECT_EQ(p.age(2, 9), 0.0);
}

// A person of the highest age in the reference year, which makes no survival
// test, dies at that age: no later age has records.
TEST(AgePath, TheHighestAgeInTheReferenceYearEndsTheLife) {
  EventFixture f(16, 1, 12, kRef);
  f.job().options.SimulationFrameOptions(6) = 1;
  f.job().options.ModelOptions(7) = 26;
  f.derived().AgeYearDemographicProfiles(1).fill(0.0);
  PopulationStore& p = f.job().population;
  p.bcohort(1) = 3.0;  // 26 in the reference year 2010
  fill_person_age_path(f.job(), 1, 2010);
  EXPECT_EQ(p.death_age(1), 26.0);
  EXPECT_EQ(p.age(1, kRef), 26.0);
  EXPECT_EQ(p.age(1, kRef + 1), 0.0);
}

TEST(Deaths, ClearTheNextColumnAndLaterFlagsOfTheDead) {
  EventFixture f(16, 3, 12, kRef, 85);
  PopulationStore& p = f.job().population;
  p.training.allocate(3, 12);
  for (StoreArray2* a : {&p.ben_unit, &p.region, &p.humcap, &p.ret, &p.w, &p.w2, &p.training})
    a->fill(5.0);
  p.age.fill(80);
  p.death_age(1) = 80;   // dies at 80 in column 6
  p.death_age(2) = 999;  // never cleared
  p.death_age(3) = 81;
  Array2<std::int32_t> flags(3, 12);
  flags.fill(2);
  apply_deaths_clear_later_records(f.job(), 6, &flags);
  for (StoreArray2* a : {&p.ben_unit, &p.region, &p.humcap, &p.ret, &p.w, &p.w2, &p.training})
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 12; ++c) EXPECT_EQ((*a)(r, c), r == 1 && c == 7 ? 0.0 : 5.0);
  EXPECT_EQ(p.age(1, 7), 80.0);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 12; ++c) EXPECT_EQ(flags(r, c), r == 1 && c >= 7 ? 0 : 2);
  const auto lines = fatal_lines([&] { apply_deaths_clear_later_records(f.job(), 12, &flags); });
  ASSERT_FALSE(lines.empty());
}

}  // namespace
