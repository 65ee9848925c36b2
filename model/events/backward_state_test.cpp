#include "events/backward_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "events/family_events_testing.h"

namespace {

// One row aged 40 in period column 3 (year 2000, series year index 1), target
// column 3; wage profile table k of each family holds mean 0.1 k and
// variance 0.04; the wage shock is 1.
struct BackwardFixture : FamilyStoreFixture {
  UnitStepRecord record;
  StateBoundsRecord bounds;
  explicit BackwardFixture(const std::vector<Switch>& switches = {})
      : FamilyStoreFixture(1, 6, 5, 0, switches) {
    DerivedParameters& d = job().derived;
    d.first_series_year = 2000;
    auto fill_family = [](auto& family) {
      for (int k = 1; k <= family.count(); ++k) {
        family(k).resize(61, 41);
        family(k).fill(k % 2 == 1 ? 0.1 * k : 0.04);
      }
    };
    fill_family(d.EmployeeWageProfiles);
    fill_family(d.PublicEmployeeWageProfiles);
    fill_family(d.SelfEmployedWageProfiles);
    job().innovations.wage_shocks.resize(1, 61);
    job().innovations.wage_shocks.fill(1.0);
    bounds(1) = -1000;
    bounds(12) = 1000;
    bounds(2) = 0.01;
    bounds(13) = 100;
    bounds(16) = bounds(17) = bounds(20) = 1e9;
    bounds(40) = 1e9;
    PopulationStore& p = pop();
    for (int c = 1; c <= 6; ++c) {
      p.age(1, c) = 37 + c;
      p.na(1, c) = 1;
    }
    p.humcap(1, 4) = 2.0;
    p.w(1, 4) = 50;
  }
  void run() { load_bu_period_state(job(), 1, 3, 3, 40, 2000, 13, record, bounds); }
  // exp(mean of table k) x exp(0.2 (1 - AnalysisOptions 24)).
  double wage(int k, double shift = 0.0) {
    return std::exp(0.1 * k + shift) * std::exp(0.2 * (1.0 - options().AnalysisOptions(24)));
  }
};

TEST(BackwardState, HumanCapitalCases) {
  {  // Leaving education takes the non-graduate employee draw, also on a
     // change of self-employment, and adds EducationOptions 109 to the mean.
    BackwardFixture f(
        {{&JobOptions::EducationOptions, 6}, {&JobOptions::SelfEmploymentOptions, 1}});
    f.pop().student(1, 3) = 1;
    f.pop().semp(1, 3) = 1;
    f.options().EducationOptions(109) = 0.3;
    f.run();
    EXPECT_DOUBLE_EQ(f.pop().humcap(1, 3), f.wage(5, 0.3));
  }
  {  // Becoming self-employed in q + 1: the employee pair of class all
     // without education; public sector only where pubsec is held.
    for (bool pubsec : {false, true}) {
      BackwardFixture f({{&JobOptions::SelfEmploymentOptions, 1}});
      f.options().EmploymentOptions(7) = 0.5;  // pubsec not held at 0.5
      if (pubsec) {
        f.pop().pubsec.allocate(1, 6);
        f.pop().pubsec(1, 3) = 1;
      }
      f.pop().semp(1, 4) = 1;
      f.run();
      EXPECT_DOUBLE_EQ(f.pop().humcap(1, 3), f.wage(1));  // same table value in both families
    }
  }
  {  // Leaving self-employment in q + 1: the couple's self-employed pair.
    BackwardFixture f({{&JobOptions::SelfEmploymentOptions, 1}, {&JobOptions::ModelOptions, 18}});
    f.pop().semp(1, 3) = 1;
    f.pop().na(1, 3) = 2;
    f.run();
    EXPECT_DOUBLE_EQ(f.pop().humcap(1, 3), f.wage(3));
  }
  {  // Graduate class with education modelled.
    BackwardFixture f({{&JobOptions::SelfEmploymentOptions, 1}, {&JobOptions::ModelOptions, 62}});
    f.options().EducationOptions(1) = 3;
    f.options().EducationOptions(2) = 1;
    f.pop().education(1, 1) = 1;
    f.pop().education(1, 2) = 3;
    f.pop().educndage(1, 1) = 22;
    for (int h = 2; h <= 4; ++h) f.pop().educndage(1, h) = 999;
    f.pop().semp(1, 4) = 1;
    f.run();
    EXPECT_DOUBLE_EQ(f.pop().humcap(1, 3), f.wage(3));
  }
  const struct {
    int fresh;
    double na_now, na_next, age_above_retirement, expected;
  } kept[] = {
      {1, 1, 1, 0, 2.0},         // unchanged
      {1, 2, 1, 0, 2.0 * 0.8},   // a couple becoming single
      {1, 1, 2, 0, 2.0 / 0.8},   // a single forming a couple
      {0, 1, 1, 1, 2.0 / 1.25},  // loaded population above the retirement age: deflated
      {1, 1, 1, 1, 2.0},         // built from data: kept
  };
  for (const auto& c : kept) {
    BackwardFixture f;
    f.job().settings.fresh_population_flag = c.fresh;
    f.options().CouplesParameters(6) = 0.8;
    f.options().EconomyOptions(9) = 0.25;
    f.pop().na(1, 3) = c.na_now;
    f.pop().na(1, 4) = c.na_next;
    if (c.age_above_retirement > 0) f.options().ModelOptions(5) = 39;
    f.run();
    EXPECT_DOUBLE_EQ(f.pop().humcap(1, 3), c.expected) << c.fresh << c.na_now << c.na_next;
  }
  {  // Clamped to its bounds up to the retirement age only.
    BackwardFixture f;
    f.pop().humcap(1, 4) = 500;
    f.run();
    EXPECT_EQ(f.pop().humcap(1, 3), 100);
    BackwardFixture g;
    g.options().ModelOptions(5) = 39;
    g.pop().humcap(1, 4) = 500;
    g.run();
    EXPECT_EQ(g.pop().humcap(1, 3), 500);
  }
}

TEST(BackwardState, InheritanceAndBalances) {
  BackwardFixture f({{&JobOptions::ModelOptions, 47}, {&JobOptions::PensionOptions, 14}});
  PopulationStore& p = f.pop();
  p.inherit_age(1, 2) = 40;
  p.inherit_val(1, 2) = 20;
  p.inherit_age(1, 3) = 40;
  p.inherit_val(1, 3) = 7;
  p.isa(1, 4) = 30;
  p.isa_cont(1, 4) = 4;
  p.PPcr(1, 4) = 9;
  f.bounds(20) = 25;
  f.run();
  EXPECT_EQ(p.w(1, 3), 30);  // only the first matching slot
  EXPECT_EQ(p.isa(1, 3), 25);
  EXPECT_EQ(p.isa_cont(1, 3), 4);
  EXPECT_EQ(p.PPcr(1, 3), 9);
  EXPECT_EQ(f.record(12), 0);
}

TEST(BackwardState, ClosedBusinessProceedsByHand) {
  const struct {
    double M, N0, Z, expected;
  } cases[] = {
      {5, 10, 20, 5},                          // below the allowance: untaxed
      {15, 10, 20, 10 + 5 * 0.8},              // within the first band
      {30, 10, 20, 10 + 10 * 0.8 + 10 * 0.6},  // above the second threshold
      {30, 10, 5, 10 + 20 * 0.6},              // threshold below the allowance
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(closed_business_proceeds(c.M, c.N0, c.Z, 0.2, 0.4), c.expected) << c.M;
}

TEST(BackwardState, BusinessClosedAndOpened) {
  const std::vector<FamilyStoreFixture::Switch> business = {
      {&JobOptions::SelfEmploymentOptions, 1}, {&JobOptions::SelfEmploymentOptions, 3}};
  auto set_up = [](BackwardFixture& f) {
    JobOptions& o = f.options();
    o.SelfEmploymentOptions(6) = 0.5;
    o.SelfEmploymentOptions(11) = 52 * 1.0;  // allowance 1 x year factor 2
    o.SelfEmploymentOptions(14) = 52 * 2.0;  // threshold 4
    o.SelfEmploymentOptions(13) = 0.2;
    o.SelfEmploymentOptions(12) = 0.4;
    f.job().derived.FinancialYearTable.resize(41, 5);
    f.job().derived.FinancialYearTable(1, 5) = 2.0;
  };
  {  // Self-employed in columns 2 and 3 (column 1 not): k = 2; human capital
     // of column 3 is the employee draw on the change of status.
    BackwardFixture f(business);
    set_up(f);
    f.pop().semp(1, 2) = f.pop().semp(1, 3) = 1;
    f.run();
    const double h = f.pop().humcap(1, 3), M = 2 * h * 0.5;
    EXPECT_DOUBLE_EQ(f.record(9), M);
    EXPECT_DOUBLE_EQ(f.record(10), closed_business_proceeds(M, 2, 4, 0.2, 0.4));
    EXPECT_EQ(f.record(11), 0);
    f.bounds(40) = 0.5;  // the cap of a closed business's value
    f.run();
    EXPECT_EQ(f.record(9), 0.5);
    EXPECT_EQ(f.record(10), 0.5);
  }
  {  // Opened in q + 1: the business wealth at the start.
    BackwardFixture f(business);
    set_up(f);
    f.pop().semp(1, 4) = 1;
    f.pop().obw(1, 4) = 8;
    f.run();
    EXPECT_EQ(f.record(9), 0);
    EXPECT_EQ(f.record(11), 8);
    EXPECT_EQ(f.pop().obw(1, 3), 0);
  }
  {  // Self-employed in both: the retained share of human capital comes off.
    BackwardFixture f(business);
    set_up(f);
    f.pop().semp(1, 3) = f.pop().semp(1, 4) = 1;
    f.pop().obw(1, 4) = 8;
    f.run();
    EXPECT_DOUBLE_EQ(f.pop().obw(1, 3), 8 - 0.5 * 2.0);
  }
}

TEST(BackwardState, EmploymentCapsReadHealthStateOneWhereTheStateIsNotSet) {
  const struct {
    bool held;
    double state, expected;
  } cases[] = {{false, 0, 0.6}, {true, 0, 0.6}, {true, 1, 0.6}, {true, 2, 0.3}};
  for (const auto& c : cases) {
    BackwardFixture f;
    JobOptions& o = f.options();
    o.HealthOptions(45) = 1;
    o.HealthOptions(15) = 0.6;
    o.HealthOptions(16) = 0.3;
    if (c.held) {
      f.pop().hlthstate.allocate(1, 6);
      f.pop().hlthstate(1, 3) = c.state;
    }
    f.pop().emp1(1, 4) = 1.0;
    f.run();
    EXPECT_EQ(f.pop().emp1(1, 3), c.expected) << c.held << c.state;
  }
}

}  // namespace
