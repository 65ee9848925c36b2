#include "events/individual_consumption.h"

#include <gtest/gtest.h>

#include <cmath>

#include "events/family_events_testing.h"

namespace {

double sigma(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// Two child groups: group 1 of reference age 25 with places 1 and 2, group 2
// of reference age 35 with place 3; children aged 0 to 17.
struct ConsumptionFixture : FamilyStoreFixture {
  ConsumptionFixture()
      : FamilyStoreFixture(1, 3, 2, 0,
                           {{&JobOptions::ConsumptionOptions, 1}, {&JobOptions::ModelOptions, 19}},
                           2, 3) {
    JobOptions& o = options();
    o.DemographicOptions(6) = 17;
    o.DemographicOptions(7) = 2;
    o.DemographicOptions(8) = 2;
    o.DemographicOptions(9) = 25;
    o.DemographicOptions(10) = 1;
    o.DemographicOptions(11) = 35;
    reshape_child_records();
    o.schedules.column16.resize(61);
    pop().child_birth_periods.fill(-7);
    pop().age(1, 2) = 30;
    pop().cons(1, 2) = 80;
    pop().comexcc(1, 2) = 20;
  }
  void unit(double adults, double group1, double group2) {
    pop().na(1, 2) = adults;
    pop().nk_all(1, 2, 1) = group1;
    pop().nk_all(1, 2, 2) = group2;
    pop().nk(1, 2) = group1 + group2;
  }
  void run(int adult_age = 30) { compute_individual_consumption(job(), 1, 2, 2, adult_age, 65, 1); }
  double child(int slot, int place) { return pop().child_birth_periods(1, slot, place); }
};

TEST(IndividualConsumption, EqualWeightsWithZeroCoefficients) {
  ConsumptionFixture f;
  f.unit(1, 0, 0);
  f.run();
  EXPECT_EQ(f.pop().cons_ind(1, 2), 100);  // a single adult without children
  f.unit(2, 2, 0);
  f.run();
  EXPECT_EQ(f.pop().cons_ind(1, 2), 25);  // four members, a quarter each
  EXPECT_EQ(f.child(6, 1), 25);           // both children aged 5 in group 1
  EXPECT_EQ(f.child(6, 2), 25);
  EXPECT_EQ(f.child(6, 3), -7);
}

TEST(IndividualConsumption, SingleAdultWithAChildAgainstHandValues) {
  ConsumptionFixture f;
  f.unit(1, 1, 0);
  f.pop().labinc(1, 2) = 50;  // income share 0.5
  OptionRecord& C = f.options().ConsumptionOptions;
  C(11) = 0.4;   // adult band 8 (age 30)
  C(17) = 0.1;   // unit constant
  C(20) = 0.5;   // adult: income share
  C(29) = 0.2;   // adult: children in band 3
  C(6) = 0.3;    // child band 3 (aged 5)
  C(35) = -0.2;  // child: income share
  C(40) = 0.7;   // child: children in band 3, taken out for the child itself
  f.run();
  const double adult = sigma(0.4 + 0.1 + 0.25 + 0.2), kid = sigma(0.3 + (0.1 - 0.1 + 0.7) - 0.7);
  EXPECT_DOUBLE_EQ(f.pop().cons_ind(1, 2), 100 * adult / (adult + kid));
  EXPECT_DOUBLE_EQ(f.child(6, 1), 100 * kid / (adult + kid));
  EXPECT_EQ(f.child(6, 2), -7);  // one child: only the group's first place
}

TEST(IndividualConsumption, CoupleShareFromTheReferenceAdultsConstant) {
  ConsumptionFixture f;
  f.unit(2, 0, 0);
  f.options().ConsumptionOptions(65) = 1.0;
  f.run();
  EXPECT_DOUBLE_EQ(f.pop().cons_ind(1, 2), 100 * sigma(1.0) / (sigma(1.0) + 0.5));
}

TEST(IndividualConsumption, ZeroSpendingAndChildrenBeyondTheLastSlot) {
  {  // Nothing to share: every amount is 0, not a division by zero.
    ConsumptionFixture f;
    f.unit(2, 2, 0);
    f.pop().cons(1, 2) = f.pop().comexcc(1, 2) = 0;
    f.pop().labinc(1, 2) = 30;
    f.run();
    EXPECT_EQ(f.pop().cons_ind(1, 2), 0);
    EXPECT_EQ(f.child(6, 1), 0);
    EXPECT_EQ(f.child(6, 2), 0);
  }
  {  // A child of group 2 aged 20 has no slot: its weight counts, nothing written.
    ConsumptionFixture f;
    f.unit(2, 0, 1);
    f.pop().age(1, 2) = 55;
    f.run(55);
    EXPECT_DOUBLE_EQ(f.pop().cons_ind(1, 2), 100.0 / 3.0);
    for (int slot = 1; slot <= 18; ++slot) EXPECT_EQ(f.child(slot, 3), -7);
  }
}

TEST(IndividualConsumption, AgeBandsAndStops) {
  const struct {
    int d, band;
  } child[] = {{0, 1},  {1, 1},  {2, 2},  {4, 2},  {5, 3}, {9, 3},
               {10, 4}, {12, 4}, {13, 5}, {15, 5}, {16, 6}};
  for (const auto& c : child) EXPECT_EQ(child_consumption_band(c.d), c.band) << c.d;
  const struct {
    double age;
    int band;
  } adult[] = {{17.4, 6}, {17.5, 7}, {24.5, 8}, {44.4, 9}, {64.5, 12}, {74.5, 13}, {90, 13}};
  for (const auto& c : adult) EXPECT_EQ(adult_consumption_band(c.age), c.band) << c.age;
  ConsumptionFixture f;
  f.unit(1, 0, 1);  // group 2 reference age 35 above the adult's 30
  EXPECT_EQ(fatal_lines([&] { f.run(); }),
            (std::vector<std::string>{"problem evaluating child age when computing",
                                      "individual specific consumption"}));
  f.pop().age(1, 2) = 0;
  EXPECT_EQ(fatal_lines([&] { f.run(); }),
            (std::vector<std::string>{"problem evaluating individual specific consumption"}));
}

}  // namespace
