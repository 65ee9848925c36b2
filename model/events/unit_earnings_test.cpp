#include "events/unit_earnings.h"

#include <gtest/gtest.h>

#include "events/labour_events_testing.h"

namespace {

// A single in work at 25 in 2005 (period 6, column 5): full-time share 0.4 of
// the time endowment, 40 hours a week, wage level 1.1 for 2005.
struct EarningsFixture : LabourFixture {
  EarningsFixture() {
    PopulationStore& p = pop();
    for (StoreArray2* a : {&p.emp1, &p.emp2, &p.labinc, &p.leis}) a->allocate(rows, years);
    p.emp1(1, 5) = 1.0;
    p.na(1, 5) = 1.0;
    p.humcap(1, 5) = 10.0;
    p.age(1, 5) = 25;
    o().SinglesParameters(8) = 0.4;
    o().SinglesParameters(9) = 0.4;
    o().SinglesParameters(5) = 0.05;
    o().EmploymentOptions(36) = 40;
    o().EmploymentOptions(38) = 18;
    o().EmploymentOptions(39) = 21;
    o().EmploymentOptions(40) = 25;
    o().EmploymentOptions(46) = 0.2;  // the band from 25 on
    for (int k = 1; k <= 9; ++k) derived().MacroYearSeries(k).fill(1.0);
    derived().MacroYearSeries(7)(6) = 1.1;
  }
  UnitEarningsCase unit() const {
    UnitEarningsCase c;
    c.row = 1;
    c.period = 6;
    c.column = 5;
    c.age = 25;
    c.calendar_year = 2005;
    c.state_pension_age = 65;
    return c;
  }
  StateBoundsRecord bounds;
};

TEST(UnitEarnings, SingleEarningsLabourIncomeAndLeisure) {
  EarningsFixture f;
  const UnitEarnings e = compute_earnings_and_leisure(f.job(), f.unit(), f.bounds);
  EXPECT_DOUBLE_EQ(e.wage_rate, 11.0);
  EXPECT_DOUBLE_EQ(e.earnings1, 11.0);
  EXPECT_DOUBLE_EQ(e.earnings2, 0.0);
  EXPECT_DOUBLE_EQ(f.pop().labinc(1, 5), 11.0);
  EXPECT_DOUBLE_EQ(f.pop().leis(1, 5), 1.0 - 0.4 - 0.05);
}

TEST(UnitEarnings, MinimumWageRejection) {
  const struct {
    double humcap, minimum, semp;
    bool rejected;
  } cases[] = {
      {4.99 / 1.1, 0.0001, 0, true},  // earns 4.99 a week: rejected whatever the hourly wage
      {10.0, 0.2, 0, false},          // 0.275 an hour above 0.2
      {10.0, 0.3, 0, true},           // 0.275 an hour below 0.3
      {4.99 / 1.1, 0.3, 1, false},    // the self-employed are never rejected
  };
  for (const auto& c : cases) {
    EarningsFixture f;
    f.o().EmploymentOptions(5) = 1;
    f.o().EmploymentOptions(46) = c.minimum;
    f.pop().humcap(1, 5) = c.humcap;
    if (c.semp > 0.5) {
      f.pop().semp.allocate(f.rows, f.years);
      f.pop().semp(1, 5) = 1.0;
    }
    const UnitEarnings e = compute_earnings_and_leisure(f.job(), f.unit(), f.bounds);
    const double earned = c.humcap * 1.1;
    if (c.rejected) {
      EXPECT_EQ(e.earnings1, 0.0) << c.humcap;
      EXPECT_EQ(f.pop().emp1(1, 5), 0.0);
      EXPECT_EQ(f.pop().labinc(1, 5), 0.0);
      EXPECT_DOUBLE_EQ(f.pop().leis(1, 5), 1.0);  // no working time and no fixed cost
    } else {
      EXPECT_NEAR(e.earnings1, earned, 1e-12) << c.humcap;
      EXPECT_EQ(f.pop().emp1(1, 5), 1.0);
      EXPECT_DOUBLE_EQ(f.pop().leis(1, 5), 1.0 - 0.4 - 0.05);
    }
  }
}

TEST(UnitEarnings, RetirementPenaltyAndTheAgeYearPenalty) {
  const struct {
    int age;
    double threshold, shock, d;
  } cases[] = {
      {22, 0.0, 0.0, 0.1},   // at element 9: element 14
      {25, 0.0, 0.0, 0.25},  // on the line from 22 to 28
      {28, 0.0, 0.0, 0.4},   // from element 13 on: element 15
      {25, 0.5, 0.5, 0.25},  // a threshold equal to the draw adds nothing
      {25, 0.5, 0.4, 0.30},  // above the draw: the penalty table's 0.05
  };
  for (const auto& c : cases) {
    EarningsFixture f;
    f.o().EmploymentOptions(8) = 1;
    f.o().EmploymentOptions(9) = 22;
    f.o().EmploymentOptions(13) = 28;
    f.o().EmploymentOptions(14) = 0.1;
    f.o().EmploymentOptions(15) = 0.4;
    f.pop().ret(1, 5) = 1.0;
    f.derived().FinancialAgeYearBounds = {20, 30, 2000, 2014, 0, 0, 0, 0};
    f.derived().FinancialAgeYearProfiles(1)(6, 6) = c.threshold;
    f.derived().FinancialAgeYearProfiles(2)(6, 6) = 0.05;
    f.draws().wage_shocks.resize(f.rows, 11);
    f.draws().wage_shocks(1, 6) = c.shock;
    UnitEarningsCase u = f.unit();
    u.age = c.age;
    const UnitEarnings e = compute_earnings_and_leisure(f.job(), u, f.bounds);
    EXPECT_NEAR(e.wage_rate, 10.0 * 1.1 * (1.0 - c.d), 1e-12) << c.age << " " << c.shock;
  }
}

TEST(UnitEarnings, HealthFactorBlendsTheTwoSnapshotsByYear) {
  const struct {
    int first, second;
    double factor;
  } cases[] = {
      {2006, 2010, 0.8},  // before the first year: snapshot 1
      {2005, 2010, 0.8},  // the first year itself: weight 0 on snapshot 2
      {2000, 2010, 0.9},  // half way
      {2001, 2005, 1.0},  // the second year: snapshot 2
  };
  for (const auto& c : cases) {
    EarningsFixture f;
    f.o().ModelOptions(45) = 1;
    f.o().HealthOptions(3) = 1;
    f.pop().hlthstate.allocate(f.rows, f.years);
    f.pop().hlthstate(1, 5) = 2;
    f.derived().HealthWageProfile.resize(11, 2, 2);
    f.derived().HealthWageProfile(6, 2, 1) = 0.8;
    f.derived().HealthWageProfile(6, 2, 2) = 1.0;
    f.job().settings.hl3_first_column = c.first;
    f.job().settings.hl3_last_column = c.second;
    const UnitEarnings e = compute_earnings_and_leisure(f.job(), f.unit(), f.bounds);
    EXPECT_NEAR(e.wage_rate, 11.0 * c.factor, 1e-12) << c.first;
  }
}

TEST(UnitEarnings, CoupleAdultsAreTestedOneByOne) {
  EarningsFixture f;
  JobOptions& o = f.o();
  o.ModelOptions(18) = 1;
  o.CouplesParameters(8) = 0.8;   // working times 0.4 each (share 0.5 for adult 1)
  o.CouplesParameters(11) = 0.5;
  o.CouplesParameters(12) = 0.6;  // earnings shares 0.6 and 0.4; the couple's wage factor
  o.CouplesParameters(5) = 0.1;
  o.EmploymentOptions(5) = 1;
  o.EmploymentOptions(37) = 40;
  o.EmploymentOptions(46) = 0.1;
  o.schedules.column17.resize(11);
  PopulationStore& p = f.pop();
  p.na(1, 5) = 2;
  p.emp2(1, 5) = 1;
  const UnitEarnings e = compute_earnings_and_leisure(f.job(), f.unit(), f.bounds);
  // Adult 1 earns 6.6 (0.165 an hour over 2 x 0.4 / 0.8 x 40 hours); adult 2
  // earns 4.4, under 5 a week: out of work, with neither time nor fixed cost.
  EXPECT_NEAR(e.earnings1, 6.6, 1e-12);
  EXPECT_EQ(e.earnings2, 0.0);
  EXPECT_EQ(p.emp1(1, 5), 1.0);
  EXPECT_EQ(p.emp2(1, 5), 0.0);
  EXPECT_NEAR(p.labinc(1, 5), 6.6, 1e-12);
  EXPECT_NEAR(e.wage_rate, 10.0 * 0.6 * 1.1, 1e-12);
  EXPECT_NEAR(p.leis(1, 5), 1.0 - 0.4 - 0.05, 1e-12);
}

}  // namespace
