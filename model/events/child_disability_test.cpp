#include "events/child_disability.h"

#include <gtest/gtest.h>

#include "events/family_events_testing.h"

namespace {

// Children aged 0 to 3 (slots 1 to 4), one child group of reference age 30;
// no table ages below the lowest model age, so the age column of age a is
// a - 19. Row 1 is the reference adult, row 2 the spouse.
struct DisabilityFixture : FamilyStoreFixture {
  DisabilityFixture(int years = 4, int reference = 2)
      : FamilyStoreFixture(2, years, reference, 0,
                           {{&JobOptions::ModelOptions, 18},
                            {&JobOptions::ModelOptions, 19},
                            {&JobOptions::HealthOptions, 6}}) {
    JobOptions& o = options();
    o.DemographicOptions(6) = 3;
    o.DemographicOptions(7) = 1;
    o.DemographicOptions(8) = 2;
    o.DemographicOptions(9) = 30;
    o.HealthOptions(29) = 1;
    Innovations& in = job().innovations;
    in.adults_by_age.resize(2, 61);
    in.children_by_age.resize(2, 61, 4);
    in.disabled_children_by_age.resize(2, 61, 4);
    in.health_draws.resize(2, 61);
    in.health_draws.fill(0.5);
  }
  Innovations& in() { return job().innovations; }
};

TEST(ChildDisability, NewbornsDrawOlderChildrenKeepTheirOwnOrTheSpousesFlag) {
  for (double probability : {1.0, 0.0}) {
    DisabilityFixture f;
    f.options().HealthOptions(29) = probability;
    PopulationStore& p = f.pop();
    p.age(1, 3) = 35;  // age column 16
    p.age(2, 3) = 36;  // age column 17
    p.ben_unit(1, 3) = p.ben_unit(2, 3) = 1;
    p.spouse_link(1, 3) = 2;
    p.spouse_link(2, 3) = 1;
    Innovations& in = f.in();
    in.adults_by_age(1, 16) = 2;
    in.children_by_age(1, 16, 1) = 1;  // newborn
    in.children_by_age(1, 16, 3) = 1;  // aged 2: the row's own child of age 1
    in.children_by_age(1, 15, 2) = 1;
    in.disabled_children_by_age(1, 15, 2) = 1;
    in.children_by_age(1, 16, 4) = 1;  // aged 3: the spouse's child of age 2
    in.children_by_age(2, 16, 3) = 1;
    in.disabled_children_by_age(2, 16, 3) = 1;
    update_child_disability_records(f.job(), 2, 2020);
    EXPECT_EQ(in.disabled_children_by_age(1, 16, 1), probability);
    EXPECT_EQ(in.disabled_children_by_age(2, 17, 1), probability);  // both partners' records
    EXPECT_EQ(in.disabled_children_by_age(1, 16, 3), 1);
    EXPECT_EQ(in.disabled_children_by_age(1, 16, 4), 1);
    EXPECT_EQ(in.disabled_children_by_age(2, 17, 4), 1);
    EXPECT_EQ(in.health_draws(1, 16), 0.5);  // 0.5 / 1 or (0.5 - 0) / 1
  }
}

TEST(ChildDisability, PeriodsBeforeTheSimulationsOwnAreLeftAndMissingSpouseStops) {
  DisabilityFixture f;
  PopulationStore& p = f.pop();
  p.age(1, 3) = 35;
  p.ben_unit(1, 3) = 1;
  f.in().children_by_age(1, 16, 1) = 1;
  update_child_disability_records(f.job(), 2, 2021);  // first own period 3
  EXPECT_EQ(f.in().disabled_children_by_age(1, 16, 1), 0);
  f.in().adults_by_age(1, 16) = 2;
  EXPECT_EQ(
      fatal_lines([&] { update_child_disability_records(f.job(), 2, 2020); }),
      (std::vector<std::string>{"spouse not pre-allocated - please contact TOVEK for support"}));
}

TEST(ChildDisability, GroupIndicatorIsOneForTwoDisabledChildren) {
  DisabilityFixture f;
  PopulationStore& p = f.pop();
  p.age(1, 2) = 33;  // age column 14; children aged 1 and 2 born at 32 and 31
  f.in().disabled_children_by_age(1, 14, 2) = 1;
  f.in().disabled_children_by_age(1, 14, 3) = 1;
  p.nkd_all(2, 2, 1) = 5;  // absent row: untouched
  count_disabled_children(f.job(), 2);
  EXPECT_EQ(p.nkd_all(1, 2, 1), 1);
  EXPECT_EQ(p.nkd_all(2, 2, 1), 5);
  p.age(1, 2) = 29;  // below the group's reference age: no child of the group
  count_disabled_children(f.job(), 2);
  EXPECT_EQ(p.nkd_all(1, 2, 1), 0);
}

TEST(ChildDisability, HistoryBackwardDrawsTheOldestAndClearsChildrenAbsentLater) {
  DisabilityFixture f(4, 3);
  f.job().settings.fresh_population_flag = 1;
  PopulationStore& p = f.pop();
  p.age(1, 1) = 29;
  p.age(1, 2) = 30;  // age column 11
  Innovations& in = f.in();
  in.children_by_age(1, 11, 4) = 1;  // oldest slot: drawn (probability 1)
  in.children_by_age(1, 11, 2) = 1;  // absent one age later: 0
  in.disabled_children_by_age(1, 11, 2) = 1;
  in.children_by_age(1, 11, 1) = 1;  // present one age later, flagged there
  in.children_by_age(1, 12, 2) = 1;
  in.disabled_children_by_age(1, 12, 2) = 1;
  in.children_by_age(1, 10, 1) = 1;  // age 29: takes the flag of age 30 slot 2
  in.children_by_age(1, 11, 2) = 1;
  simulate_child_disability(f.job(), 1, 2020);
  EXPECT_EQ(in.disabled_children_by_age(1, 11, 4), 1);
  EXPECT_EQ(in.disabled_children_by_age(1, 11, 2), 0);
  EXPECT_EQ(in.disabled_children_by_age(1, 11, 1), 1);
  EXPECT_EQ(in.disabled_children_by_age(1, 10, 1), 0);  // slot 2 of age 30 was cleared first
}

}  // namespace
