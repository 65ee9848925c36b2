#include "events/household_composition.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "events/demographic_setup.h"
#include "events/events_testing.h"

namespace {

// Model ages 20 to 45, children aged 0 to 15, two child groups: group 1 at
// reference age 25 with at most 3 children, group 2 at 32 with at most 2.
struct CompositionFixture : EventFixture {
  explicit CompositionFixture(int rows_ = 3) : EventFixture(16, rows_, 12, 4, 45, 15) {
    JobOptions& o = job().options;
    o.ModelOptions(18) = 1;
    o.ModelOptions(19) = 1;
    o.DemographicOptions(1) = 200;
    o.DemographicOptions(7) = 2;
    o.DemographicOptions(8) = 3;
    o.DemographicOptions(9) = 25;
    o.DemographicOptions(10) = 2;
    o.DemographicOptions(11) = 32;
    job().settings.child_group_count = 2;
    PopulationStore& p = job().population;
    p.nk_all.allocate(rows, years, 2);
  }
  // Row r aged `age` in `period`, with `adults` and children of the given ages.
  void unit(int r, int period, int age, double adults, std::initializer_list<int> child_ages) {
    job().population.age(r, period) = age;
    const int i = age - 20 + derived().table_age_offset + 1;
    job().innovations.adults_by_age(r, i) = adults;
    for (int a : child_ages) job().innovations.children_by_age(r, i, a + 1) += 1.0;
  }
};

TEST(HouseholdComposition, ScalesOfACoupleWithTwoChildrenOfTheFirstGroup) {
  const struct {
    int age;
    std::initializer_list<int> child_ages;
    double eqs;
  } cases[] = {
      {35, {9, 8}, 1 + 0.5 + 2 * 0.3},    // 35 - 25 = 10: young children
      {39, {13, 12}, 1 + 0.5 + 2 * 0.5},  // 39 - 25 = 14 is not below 13.5
  };
  for (const auto& c : cases) {
    CompositionFixture f;
    f.unit(1, 5, c.age, 2.0, c.child_ages);
    update_household_composition_and_eqscales(f.job(), 5, 1);
    const PopulationStore& p = f.job().population;
    EXPECT_DOUBLE_EQ(p.eqs(1, 5), c.eqs) << c.age;
    EXPECT_EQ(p.na(1, 5), 2.0);
    EXPECT_EQ(p.nk(1, 5), 2.0);
    EXPECT_EQ(p.nk_all(1, 5, 1), 2.0);
    EXPECT_EQ(p.nk_all(1, 5, 2), 0.0);
  }
}

// Every row's composition is its own: a population of many rows, some absent,
// gets the same bits at one and at eight threads.
TEST(HouseholdComposition, APopulationIsTheSameAtOneAndEightThreads) {
  auto run = [](int threads) {
    constexpr int kRows = 700;
    CompositionFixture f(kRows);
    for (int r = 1; r <= kRows; ++r) {
      if (r % 11 == 0) continue;  // not present in the period
      const int age = 20 + r % 26;
      std::vector<int> child_ages;
      for (int c = 0; c < r % 4 && c <= age - 20; ++c) child_ages.push_back((r + 5 * c) % 16);
      f.unit(r, 5, age, 1.0 + r % 2, {});
      const int i = age - 20 + f.derived().table_age_offset + 1;
      for (int a : child_ages) f.job().innovations.children_by_age(r, i, a + 1) += 1.0;
    }
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    update_household_composition_and_eqscales(f.job(), 5, kRows);
    omp_set_num_threads(before);
    const PopulationStore& p = f.job().population;
    std::vector<double> v;
    for (int r = 1; r <= kRows; ++r) {
      for (const StoreArray2* a : {&p.na, &p.nk, &p.eqs}) v.push_back((*a)(r, 5));
      for (int k = 1; k <= 2; ++k) v.push_back(p.nk_all(r, 5, k));
    }
    return v;
  };
  const std::vector<double> serial = run(1);
  EXPECT_EQ(serial, run(8));
  double children = 0;
  for (std::size_t k = 1; k < serial.size(); k += 5) children += serial[k];
  EXPECT_GT(children, 100.0);
}

TEST(HouseholdComposition, ChildrenGoToTheGroupOfTheirBirthAgeAndAreCapped) {
  CompositionFixture f;
  // At 40: children born at 25..28 belong to group 1 (band 0..28), at 29 or
  // later to group 2. Group 1 gets four (cap 3), group 2 two.
  f.unit(1, 5, 40, 1.0, {15, 14, 13, 12, 8, 3});
  // Absent row: keeps its old values.
  f.job().population.eqs(2, 5) = -3;
  update_household_composition_and_eqscales(f.job(), 5, 2);
  const PopulationStore& p = f.job().population;
  EXPECT_EQ(p.nk_all(1, 5, 1), 3.0);
  EXPECT_EQ(p.nk_all(1, 5, 2), 2.0);
  EXPECT_EQ(p.nk(1, 5), 5.0);
  // 40 - 25 = 15: weight 0.5; 40 - 32 = 8: weight 0.3; only capped children.
  EXPECT_DOUBLE_EQ(p.eqs(1, 5), 1.0 + 3 * 0.5 + 2 * 0.3);
  EXPECT_EQ(p.eqs(2, 5), -3.0);
}

TEST(HouseholdComposition, AnalysisModesStoreOnlyTheCounts) {
  const struct {
    double mode;
    double nk;
  } cases[] = {{2.0, 6.0}, {3.0, 6.0}, {4.0, 6.0}};  // history total; group total, uncapped
  for (const auto& c : cases) {
    CompositionFixture f;
    f.job().options.AnalysisOptions(48) = c.mode;
    f.unit(1, 5, 40, 2.0, {15, 14, 13, 12, 8, 3});
    // Groups 1 and 2 count 4 and 2 before the caps.
    f.job().population.eqs(1, 5) = -1;
    update_household_composition_and_eqscales(f.job(), 5, 1);
    const PopulationStore& p = f.job().population;
    EXPECT_EQ(p.na(1, 5), 2.0) << c.mode;
    EXPECT_EQ(p.nk(1, 5), c.nk) << c.mode;
    EXPECT_EQ(p.eqs(1, 5), -1.0) << c.mode;
    EXPECT_EQ(p.nk_all(1, 5, 1), 0.0) << c.mode;
  }
}

TEST(HouseholdComposition, ExpectedCompositionWhenAdultsAreNotRows) {
  CompositionFixture f;
  f.job().options.ModelOptions(18) = 0;
  DerivedParameters& d = f.derived();
  d.CompositionRateTables(1).fill(1.6);
  d.CompositionRateTables(2).fill(0.5);
  d.CompositionRateTables(3).fill(2.0);
  f.unit(1, 5, 30, 2.0, {});
  update_household_composition_and_eqscales(f.job(), 5, 1);
  const PopulationStore& p = f.job().population;
  EXPECT_DOUBLE_EQ(p.na(1, 5), 1.6);
  EXPECT_DOUBLE_EQ(p.nk(1, 5), 0.4 * 0.5 + 0.6 * 2.0);
  EXPECT_DOUBLE_EQ(p.eqs(1, 5), 1.0 + 0.5 * 0.6 + 0.3 * (0.4 * 0.5 + 0.6 * 2.0));
}

TEST(HouseholdComposition, ReadsTheHistoryTheDemographicSetUpWrites) {
  // Marriage for certain each year and no births: a childless couple.
  CompositionFixture f;
  for (int m = 8; m <= 14; ++m) f.derived().PartnershipRateTables(m).fill(1.0);
  f.job().population.age(3, 6) = 33;
  initialise_demographics_for_person(f.job(), 3, 6);
  update_household_composition_and_eqscales(f.job(), 6, 3);
  EXPECT_EQ(f.job().population.na(3, 6), 2.0);
  EXPECT_EQ(f.job().population.nk(3, 6), 0.0);
  EXPECT_DOUBLE_EQ(f.job().population.eqs(3, 6), 1.5);
}

// The one-year draw of a hypothetical unit.
struct Draw {
  double adults_next = 0, scale = 0;
  Vec1<double> children_next{2};
};
Draw draw(const Job& job, int age, double adults, std::array<double, 2> children, double R) {
  Vec1<double> now(2);
  now(1) = children[0];
  now(2) = children[1];
  Draw d;
  d.children_next = now;
  draw_state_composition_and_scale(job, age, 2010, 1.0, 1, 1, 1, 0.0, adults, now, R,
                                   d.adults_next, d.children_next, d.scale);
  return d;
}

TEST(CompositionDraw, SingleNextYearUsesTheRatesWithAndWithoutChildren) {
  CompositionFixture f;
  DerivedParameters& d = f.derived();
  // Marriage: without children 0.2 (member 11), with children 0.6 (12).
  // Separation: without children 0.1 (member 4), with children 0.3 (5).
  d.PartnershipRateTables(11).fill(0.2);
  d.PartnershipRateTables(12).fill(0.6);
  d.PartnershipRateTables(4).fill(0.1);
  d.PartnershipRateTables(5).fill(0.3);
  d.AgeYearDemographicProfiles(1).fill(0.0);
  const struct {
    double adults;
    double children;
    double R;
    double adults_next;
  } cases[] = {
      {1, 0, 0.79, 1}, {1, 0, 0.80, 2},  // D = 1 - 0.2; R = D is a couple
      {1, 1, 0.39, 1}, {1, 1, 0.41, 2},  // D = 1 - 0.6
      {2, 0, 0.09, 1}, {2, 0, 0.11, 2},  // D = 0.1
      {2, 1, 0.29, 1}, {2, 1, 0.31, 2},  // D = 0.3
  };
  for (const auto& c : cases) {
    const Draw r = draw(f.job(), 28, c.adults, {c.children, 0}, c.R);
    EXPECT_EQ(r.adults_next, c.adults_next) << c.adults << " " << c.children << " " << c.R;
  }
}

TEST(CompositionDraw, BirthsSeparationAndTheLastOutcome) {
  CompositionFixture f;
  DerivedParameters& d = f.derived();
  d.AgeYearDemographicProfiles(1).fill(0.0);
  d.PartnershipRateTables(4).fill(0.0);  // a childless couple stays together
  // Couples' births at parity 1: 0, 1, 2 children with 0.5, 0.3, 0.2.
  Array4<double>& couples = d.FertilityProbabilities(2);
  const int cohort = 1980 + 20 - d.first_series_year + 1;
  couples(1, cohort, 1, 1) = 0.5;
  couples(1, cohort, 1, 2) = 0.3;
  couples(1, cohort, 1, 3) = 0.2;
  // Age 24: group 1's reference age 25 is next year. Draw 0.6 falls in the
  // second outcome: one child; the scale weighs it on this year's age.
  Draw r = draw(f.job(), 24, 2, {0, 0}, 0.6);
  EXPECT_EQ(r.adults_next, 2.0);
  EXPECT_EQ(r.children_next(1), 1.0);
  EXPECT_DOUBLE_EQ(r.scale, 1.5 + 0.5);  // 24 - 25 = -1: not a young child's weight
  // Outcomes that do not reach the draw end at the fifth: four, capped at 3.
  couples(1, cohort, 1, 3) = 0.0;
  r = draw(f.job(), 24, 2, {0, 0}, 0.95);
  EXPECT_EQ(r.children_next(1), 3.0);
  // At the forced-single age a couple separates whatever the draw, and the
  // leaving share goes from group 1 first: NINT(3 x 0.5) = 2 children.
  f.job().options.DemographicOptions(1) = 41;
  f.job().options.DemographicOptions(5) = 0.5;
  r = draw(f.job(), 40, 2, {1, 2}, 0.99);
  EXPECT_EQ(r.adults_next, 1.0);
  EXPECT_EQ(r.children_next(1), 0.0);
  EXPECT_EQ(r.children_next(2), 1.0);
  EXPECT_DOUBLE_EQ(r.scale, 1.0 + 0.3);  // 40 - 32 = 8
}

}  // namespace
