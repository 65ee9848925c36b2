#include "population/cross_section_births.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "events/labour_events_testing.h"
#include "testing/fatal_lines.h"

namespace {

// Columns 1..12 are the years 2007..2018 (2010 in column 4). Nobody is in a
// unit in column 5, so only the couple matching of column 6 acts.
struct MatchingFixture : EventFixture {
  explicit MatchingFixture(int first_table_age = 16) : EventFixture(first_table_age, 4, 12, 4) {
    job().settings.demographic_projection_start_year = 2010;  // projected from column 4
    job().options.ModelOptions(18) = 1;
    PopulationStore& p = job().population;
    p.spouse_link.allocate(rows, years);
    for (int r = 1; r <= rows; ++r) {
      p.age(r, 6) = 25;
      p.region(r, 6) = 1;
    }
  }
  int prior_index(int r) {
    return static_cast<int>(job().population.age(r, 6)) - 20 + derived().table_age_offset;
  }
  void enters_couple(int r) {
    job().innovations.adults_by_age(r, prior_index(r)) = 1;
    job().innovations.adults_by_age(r, prior_index(r) + 1) = 2;
  }
};

TEST(CrossSectionBirths, EqualScoresTakeTheLowerRowAndChildrenArePooled) {
  MatchingFixture f;
  PopulationStore& p = f.job().population;
  Innovations& in = f.job().innovations;
  for (int r : {1, 2, 3}) f.enters_couple(r);
  p.region(2, 6) = 2;   // score 3
  p.age(3, 6) = 28;     // score 3 as well, a later row
  p.age(4, 6) = 26;     // single both years: does not qualify
  f.enters_couple(2);   // the indices follow the new ages
  f.enters_couple(3);
  in.children_by_age(1, f.prior_index(1), 1) = 1;  // a child aged 0 ...
  in.children_by_age(2, f.prior_index(2), 2) = 1;  // ... and one aged 1
  CrossSectionWork work;
  std::int32_t row_count = 99;
  generate_cross_section_births_and_couples(f.job(), work, 5, row_count);
  EXPECT_EQ(row_count, 4);
  EXPECT_EQ(p.spouse_link(1, 6), 2);
  EXPECT_EQ(p.spouse_link(2, 6), 1);
  EXPECT_EQ(p.ben_unit(2, 6), 1.0);
  EXPECT_EQ(p.ben_unit(1, 6), 1.0);
  for (int r : {1, 2}) {
    const int h = f.prior_index(r) + 1;
    EXPECT_EQ(in.children_by_age(r, h, 2), 1.0) << r;  // aged a year
    EXPECT_EQ(in.children_by_age(r, h, 3), 1.0) << r;
  }
  // Row 3 had no candidate left: single, its place of its own.
  EXPECT_EQ(p.ben_unit(3, 6), 3.0);
  EXPECT_EQ(p.spouse_link(3, 6), 0);
  EXPECT_EQ(in.adults_by_age(3, f.prior_index(3) + 1), 1.0);
  EXPECT_EQ(p.ben_unit(4, 6), 0.0);
}

TEST(CrossSectionBirths, NewAdultAtTheFirstTableAgeCountsAsSingleWithoutChildren) {
  // No table ages below the model ages: an adult entering at age 20 has no
  // history entry for the year before.
  MatchingFixture f(20);
  PopulationStore& p = f.job().population;
  Innovations& in = f.job().innovations;
  p.age(1, 6) = 20;
  in.adults_by_age(1, 1) = 2;
  in.children_by_age(1, 1, 1) = 1;
  CrossSectionWork work;
  std::int32_t row_count = 0;
  generate_cross_section_births_and_couples(f.job(), work, 5, row_count);
  EXPECT_EQ(p.ben_unit(1, 6), 1.0);
  EXPECT_EQ(in.adults_by_age(1, 1), 1.0);  // no partner: single
  EXPECT_EQ(in.children_by_age(1, 1, 1), 1.0);
  EXPECT_EQ(in.children_by_age(1, 1, 2), 0.0);
}

// A couple in rows 1 (reference person) and 2 in column 5, aged 24.
struct CoupleDeathFixture : MatchingFixture {
  CoupleDeathFixture() {
    DerivedParameters& d = derived();
    for (int m = 1; m <= 7; ++m) d.PartnershipRateTables(m).fill(0.0);
    for (int m = 8; m <= 14; ++m) d.PartnershipRateTables(m).fill(0.0);
    d.AgeYearDemographicProfiles(1).fill(0.0);
    job().options.DemographicOptions(1) = 60;
    PopulationStore& p = job().population;
    for (int r : {1, 2}) {
      p.age(r, 5) = 24;
      p.ben_unit(r, 5) = 1;
      p.age(r, 6) = r == 1 ? 25 : 0;
      job().innovations.adults_by_age(r, h()) = 2;
    }
    p.age(3, 6) = p.age(4, 6) = 0;
    p.spouse_link(1, 5) = 2;
    p.spouse_link(2, 5) = 1;
  }
  int h() { return 24 - 20 + derived().table_age_offset + 1; }
};

TEST(CrossSectionBirths, SurvivorOfAPartnerDeathKeepsTheUnitAsASingle) {
  CoupleDeathFixture f;
  PopulationStore& p = f.job().population;
  p.death_age(2) = 24;
  CrossSectionWork work;
  std::int32_t row_count = 0;
  generate_cross_section_births_and_couples(f.job(), work, 5, row_count);
  EXPECT_EQ(p.ben_unit(1, 6), 1.0);
  EXPECT_EQ(f.job().innovations.adults_by_age(1, f.h() + 1), 1.0);
  EXPECT_EQ(p.ben_unit(2, 6), 0.0);
  EXPECT_EQ(p.spouse_link(1, 6), 0);
}

// An adult of the last age of the life course (its history index the last of
// the records) has no next year to record: the period passes without a stop.
TEST(CrossSectionBirths, AdultOfTheLastAgeHasNoNextYearToRecord) {
  CoupleDeathFixture f;
  PopulationStore& p = f.job().population;
  Innovations& in = f.job().innovations;
  const int last = static_cast<int>(in.adults_by_age.extent(2));
  // The children's records over the same history positions as the adults'.
  const auto slots = std::max<std::int64_t>(in.children_by_age.extent(3),
                                            std::lround(f.job().options.DemographicOptions(6)) + 1);
  in.children_by_age.resize(in.adults_by_age.extent(1), last, slots);
  in.children_by_age.fill(0.0);
  const double age = 20 + last - f.derived().table_age_offset - 1;
  f.job().options.DemographicOptions(1) = age;  // single from the age bound on
  p.psnno(3) = 3;
  p.age(3, 5) = age;
  p.ben_unit(3, 5) = 3;
  p.death_age(3) = 999;
  in.adults_by_age(3, last) = 1;
  CrossSectionWork work;
  std::int32_t row_count = 0;
  generate_cross_section_births_and_couples(f.job(), work, 5, row_count);
  EXPECT_EQ(p.ben_unit(3, 6), 3.0);
  EXPECT_EQ(in.adults_by_age(3, last), 1.0);
}

TEST(CrossSectionBirths, PartnerOfADeadReferencePersonHeadsItsOwnUnit) {
  CoupleDeathFixture f;
  PopulationStore& p = f.job().population;
  p.death_age(1) = 24;
  p.age(1, 6) = 0;
  p.age(2, 6) = 25;
  CrossSectionWork work;
  std::int32_t row_count = 0;
  generate_cross_section_births_and_couples(f.job(), work, 5, row_count);
  EXPECT_EQ(p.ben_unit(2, 6), 2.0);
  EXPECT_EQ(f.job().innovations.adults_by_age(2, f.h() + 1), 1.0);
  EXPECT_EQ(p.ben_unit(1, 6), 0.0);
  EXPECT_EQ(p.spouse_link(2, 6), 0);
}

TEST(CrossSectionBirths, CoupleWithoutASpouseLinkStops) {
  MatchingFixture f;
  PopulationStore& p = f.job().population;
  p.age(1, 5) = 24;
  p.ben_unit(1, 5) = 1;
  f.job().innovations.adults_by_age(1, 24 - 20 + f.derived().table_age_offset + 1) = 2;
  CrossSectionWork work;
  std::int32_t row_count = 0;
  EXPECT_EQ(fatal_lines([&] { generate_cross_section_births_and_couples(f.job(), work, 5, row_count); }),
            std::vector<std::string>{"spouse not pre-allocated 4 - please contact TOVEK for support"});
}

TEST(CrossSectionBirths, DataPeriodOnlySetsTheEntryStatesOfNewAdults) {
  LabourFixture f;
  DerivedParameters& d = f.derived();
  d.first_series_year = 2000;
  const int N = f.job().settings.age_count;
  for (int k : {1, 2}) {
    d.EmployeeWageProfiles(k).resize(N, f.series_years());
    d.EmployeeWageProfiles(k).fill(k == 1 ? std::log(300.0) : 0.0);
  }
  d.MacroYearSeries(7).resize(f.series_years());
  d.MacroYearSeries(7).fill(2.0);
  f.draws().wage_shocks.resize(f.rows, N);
  f.job().settings.demographic_projection_start_year = 2012;  // column 6
  PopulationStore& p = f.pop();
  p.age(1, 5) = 20;
  p.w(1, 5) = 50;
  p.age(2, 5) = 20;
  p.immig_age(2) = 20;  // an immigrant keeps its states
  p.w(2, 5) = 50;
  p.age(3, 5) = 21;
  p.w(3, 5) = 50;
  CrossSectionWork work;
  std::int32_t row_count = 0;
  generate_cross_section_births_and_couples(f.job(), work, 4, row_count);
  EXPECT_EQ(row_count, 3);
  EXPECT_EQ(p.w(1, 5), 0.0);
  EXPECT_NEAR(p.humcap(1, 5), 150.0, 1e-9);
  EXPECT_EQ(p.w(2, 5), 50.0);
  EXPECT_EQ(p.w(3, 5), 50.0);
}

}  // namespace
