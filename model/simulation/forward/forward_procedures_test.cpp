// Hand cases of the forward step's own procedures on a small frame.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulation/forward/forward_budget.h"
#include "simulation/forward/forward_earnings.h"
#include "simulation/forward/forward_persons.h"
#include "simulation/forward/forward_step_testing.h"
#include "simulation/forward/forward_tax_benefit.h"
#include "simulation/forward/forward_unit_status.h"
#include "testing/fatal_lines.h"

namespace {

using Lines = std::vector<std::string>;

// Receipt age and next period's retirement indicator, with the wage-penalty
// (retirement state) age 60 and the last working age 64.
TEST(ForwardUnitStatus, ReceiptAgeAndRetirementIndicator) {
  struct Case {
    double e8, e12;
    int age, prec;
    double emp1, ret_now;
    double ret_next;
    int prec_after;
  } cases[] = {
      {1, 1, 61, 65, 0, 0, 1, 61},  // stops working: retires and takes its pension now
      {1, 1, 61, 65, 0, 1, 1, 65},  // already retired: the receipt age stays
      {1, 0, 61, 65, 0, 0, 1, 65},  // receipt not tied to retirement
      {1, 1, 61, 65, 1, 0, 0, 65},  // works on: the indicator is carried
      {1, 1, 62, 65, 1, 1, 1, 65}, {1, 1, 65, 70, 1, 0, 1, 65},  // works past the last working age
      {1, 1, 50, 65, 0, 1, 1, 65},  // below the retirement state age: carried
      {0, 0, 63, 65, 0, 1, 0, 65},  // retirement not decided: by the last working age
      {0, 0, 64, 65, 1, 0, 1, 65},
  };
  for (const Case& c : cases) {
    ForwardFixture x;
    x.job.settings.wage_penalty_age = 60;
    x.options().EmploymentOptions(8) = c.e8;
    x.options().EmploymentOptions(12) = c.e12;
    PopulationStore& p = x.store();
    p.age(1, 1) = c.age;
    p.age(1, 2) = c.age + 1;
    p.prec(1, 1) = c.prec;
    p.emp1(1, 1) = c.emp1;
    p.ret(1, 1) = c.ret_now;
    p.ret(1, 2) = -1;
    ForwardStep f = x.step(1, 1);
    pension_receipt_age_and_retirement(f);
    EXPECT_EQ(p.ret(1, 2), c.ret_next) << "age " << c.age << " emp1 " << c.emp1;
    EXPECT_EQ(p.prec(1, 1), c.prec_after) << "age " << c.age << " emp1 " << c.emp1;
  }
}

TEST(ForwardUnitStatus, ReceiptAgeStopsAndTheLastColumnSetsNoIndicator) {
  ForwardFixture x;
  x.job.settings.wage_penalty_age = 60;
  x.options().EmploymentOptions(8) = 1;
  x.options().EmploymentOptions(12) = 1;
  PopulationStore& p = x.store();
  p.age(1, 1) = 61;
  p.prec(1, 1) = 58;  // the pension was taken before this age
  {
    ForwardStep f = x.step(1, 1);
    EXPECT_EQ(fatal_lines([&] { pension_receipt_age_and_retirement(f); }),
              (Lines{"directive to set age of pension receipt when this age already defined",
                     "please contact TOVEK for support"}));
  }
  p.age(1, 1) = 66;  // working beyond the last working age + 1
  p.emp1(1, 1) = 1;
  p.prec(1, 1) = 70;
  {
    ForwardStep f = x.step(1, 1);
    EXPECT_EQ(fatal_lines([&] { pension_receipt_age_and_retirement(f); }),
              (Lines{"problem identifying age of pension receipt"}));
  }
  // In the last column the receipt age is fixed, but no indicator is written.
  p.age(1, 4) = 61;
  p.emp1(1, 4) = 0;
  p.ret(1, 4) = 0;
  p.prec(1, 1) = 65;
  ForwardStep f = x.step(1, 4);
  pension_receipt_age_and_retirement(f);
  EXPECT_EQ(p.prec(1, 1), 61);
}

// A single reference adult (row 1) who marries row 2 next period.
struct MarriageFixture : ForwardFixture {
  MarriageFixture() {
    options().ModelOptions(18) = 1;
    options().EmploymentOptions(8) = 1;
    options().PolicyParameters(45) = 1;  // taking the pension ends employment below age 60
    PopulationStore& p = store();
    p.spouse_link.allocate(kRows, kYears);
    p.na(1, 2) = 2;
    p.spouse_link(1, 2) = 2;
    p.age(2, 1) = 41;
    p.emp1(1, 1) = 1;
    job.settings.demographic_projection_start_year = 2000;
  }
};

TEST(ForwardUnitStatus, MatchingOfPensionStatusAtMarriage) {
  {  // the same status on both sides: nothing changes
    MarriageFixture x;
    ForwardStep f = x.step(1, 1);
    match_pension_status_at_marriage(f);
    EXPECT_EQ(x.work.forward_projection_flags(2, 1), 0);
    EXPECT_EQ(x.store().ben_unit(1, 2), 1);
    EXPECT_EQ(x.store().prec(1, 1), 65);
  }
  {  // the reference adult receives, the partner not: the partner is projected again
    MarriageFixture x;
    x.store().prec(1, 1) = 40;
    ForwardStep f = x.step(1, 1);
    match_pension_status_at_marriage(f);
    EXPECT_EQ(x.work.forward_projection_flags(2, 1), 1);
    EXPECT_EQ(x.work.forward_projection_flags(1, 1), 0);
  }
  {  // the partner receives: it becomes the reference adult of both rows
    MarriageFixture x;
    x.store().prec(2, 1) = 41;
    ForwardStep f = x.step(1, 1);
    match_pension_status_at_marriage(f);
    const PopulationStore& p = x.store();
    EXPECT_EQ(p.prec(1, 1), 40);
    EXPECT_EQ(x.work.forward_projection_flags(1, 1), -1);
    EXPECT_EQ(x.work.forward_projection_flags(2, 1), -1);
    EXPECT_EQ(p.ben_unit(1, 2), 2);
    EXPECT_EQ(p.ben_unit(2, 2), 2);
    EXPECT_EQ(p.emp1(1, 1), 0);
    EXPECT_EQ(p.ret(1, 2), 1);
  }
  for (const double next_unit : {1.0, 2.0}) {  // before the family events are projected
    MarriageFixture x;
    x.job.settings.demographic_projection_start_year = 2030;
    x.store().prec(2, 1) = 41;
    x.store().ben_unit(1, 2) = next_unit;
    ForwardStep f = x.step(1, 1);
    match_pension_status_at_marriage(f);
    const PopulationStore& p = x.store();
    const bool joins = next_unit == 2.0;  // not the reference adult of next period's unit
    EXPECT_EQ(p.prec(1, 1), joins ? 40 : 65);
    EXPECT_EQ(p.emp1(1, 1), joins ? 0 : 1);
    EXPECT_EQ(p.ret(1, 2), joins ? 1 : 0);
    EXPECT_EQ(x.work.forward_projection_flags(1, 1), 0);
    EXPECT_EQ(p.ben_unit(2, 2), 2);
  }
  {  // a partner whose period is still to be projected is left to its own step
    MarriageFixture x;
    x.store().prec(2, 1) = 41;
    x.work.forward_projection_flags(2, 1) = 2;
    ForwardStep f = x.step(1, 1);
    match_pension_status_at_marriage(f);
    EXPECT_EQ(x.store().prec(1, 1), 65);
    EXPECT_EQ(x.store().ben_unit(1, 2), 1);
  }
}

TEST(ForwardUnitStatus, MatchingStopsWithoutAPartnerOrWithAYoungestPartner) {
  {
    MarriageFixture x;
    x.store().spouse_link(1, 2) = 0;
    ForwardStep f = x.step(1, 1);
    EXPECT_EQ(fatal_lines([&] { match_pension_status_at_marriage(f); }),
              (Lines{"spouse not pre-allocated - please contact TOVEK for support"}));
  }
  MarriageFixture x;
  x.store().prec(1, 1) = 40;
  x.store().age(2, 2) = 20;
  ForwardStep f = x.step(1, 1);
  EXPECT_EQ(fatal_lines([&] { match_pension_status_at_marriage(f); }),
            (Lines{"problem in matching routine for marriage", "youngest adult matched to retiree",
                   "please contact TOVEK for support"}));
  EXPECT_FALSE(forward_step_reaches_partner(x.job, 1, 4));  // no next column
  x.options().ModelOptions(18) = 0;
  EXPECT_FALSE(forward_step_reaches_partner(x.job, 1, 1));
}

// Unemployment insurance on earnings of 300 and 600 with the floor 100, the
// ceiling 500 and the rate 0.1: contributions 30 and 50.
TEST(ForwardEarnings, UnemploymentInsuranceByAccountMode) {
  struct Case {
    int mode;
    int receipt_age;
    double e1, e2, credit;
  } cases[] = {
      {2, 65, 330, 650, 80},  // both added to earnings and credited before receipt
      {2, 40, 330, 650, 0},   // at the receipt age nothing is credited
      {1, 65, 300, 650, 50},  // the reference adult's goes to its account
      {0, 65, 330, 650, 0},
  };
  for (const Case& c : cases) {
    ForwardFixture x;
    JobOptions& o = x.options();
    o.EmploymentOptions(25) = 1;
    o.EmploymentOptions(28) = 100;
    o.EmploymentOptions(29) = 500;
    o.EmploymentOptions(30) = 0.1;
    x.job.settings.employment_option_mode = c.mode;
    x.store().prec(1, 1) = c.receipt_age;
    ReducedFormWork& rf = x.work.reduced_form;
    for (Vec1<double>& v : rf.precomputed_wage_results) v.resize(ForwardFixture::kRows);
    rf.consumption_ratio.resize(ForwardFixture::kRows);
    rf.precomputed_wage_results[0](1) = 300;
    rf.precomputed_wage_results[1](1) = 12;
    rf.precomputed_wage_results[2](1) = 600;
    rf.precomputed_wage_results[3](1) = 0.5;
    ForwardStep f = x.step(1, 1);
    f.precomputed_decisions = 1;
    working_case_earnings(f);
    labour_income_and_share(f);
    EXPECT_DOUBLE_EQ(f.s.ref_earnings, c.e1) << c.mode;
    EXPECT_DOUBLE_EQ(f.s.partner_earnings, c.e2) << c.mode;
    EXPECT_DOUBLE_EQ(f.s.ui_pension_credit, c.credit) << c.mode;
    EXPECT_DOUBLE_EQ(f.s.ui_contribution_ref, 30);
    EXPECT_DOUBLE_EQ(f.s.ui_contribution_partner, 50);
    EXPECT_DOUBLE_EQ(x.store().labinc(1, 1), c.e1 + c.e2);
    EXPECT_DOUBLE_EQ(f.s.earnings_share, (c.e1 + c.e2) / c.e2);
    EXPECT_DOUBLE_EQ(f.s.ref_wage, 12);
    EXPECT_DOUBLE_EQ(f.s.work_time, 0.5);
  }
}

TEST(ForwardEarnings, SelfEmployedPayNoInsuranceAndRetiredCarersHaveLeisure) {
  ForwardFixture x;
  x.options().EmploymentOptions(25) = 1;
  x.job.settings.employment_option_mode = 2;
  ReducedFormWork& rf = x.work.reduced_form;
  for (Vec1<double>& v : rf.precomputed_wage_results) v.resize(ForwardFixture::kRows);
  rf.consumption_ratio.resize(ForwardFixture::kRows);
  rf.precomputed_wage_results[0](1) = 300;
  x.store().labinc(1, 1) = 123;  // as the reduced-form decisions left it
  ForwardStep f = x.step(1, 1);
  f.precomputed_decisions = 1;
  f.s.semp_now = 1;
  working_case_earnings(f);
  labour_income_and_share(f);
  EXPECT_DOUBLE_EQ(f.s.ref_earnings, 300);
  EXPECT_DOUBLE_EQ(x.store().labinc(1, 1), 123);
  EXPECT_DOUBLE_EQ(f.s.earnings_share, 123.0 / 300.0);

  x.options().HealthOptions(27) = 0.4;
  x.store().na(1, 1) = 2;
  ForwardStep r = x.step(1, 1);
  r.s.carer_status = 1;
  r.s.ref_earnings = 5;
  r.s.contracted_out_flag = 1;
  retired_case_earnings(r);
  EXPECT_DOUBLE_EQ(x.store().leis(1, 1), 0.8);
  EXPECT_EQ(r.s.ref_earnings, 0);
  EXPECT_EQ(r.s.contracted_out_flag, 0);
}

// A business sold for b with the bands 100 and 300 (taxed at 0.2 and 0.4
// above them).
TEST(ForwardBudget, BusinessSaleAndUnemploymentAccount) {
  struct Case {
    double business, available;
  } sales[] = {{50, 1050}, {200, 1180}, {500, 1380}};
  for (const Case& c : sales) {
    ForwardFixture x;
    JobOptions& o = x.options();
    o.SelfEmploymentOptions(1) = 1;
    o.SelfEmploymentOptions(3) = 1;
    o.SelfEmploymentOptions(11) = 52 * 100;
    o.SelfEmploymentOptions(14) = 52 * 300;
    o.SelfEmploymentOptions(13) = 0.2;
    o.SelfEmploymentOptions(12) = 0.4;
    x.store().obw.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    x.store().obw(1, 1) = c.business;
    x.store().obw(1, 2) = -1;
    ForwardStep f = x.step(1, 1);
    f.s.wealth_now = 1000;
    f.s.semp_now = 1;
    business_wealth_and_unemployment_account(f);
    EXPECT_DOUBLE_EQ(f.s.available_wealth, c.available) << c.business;
    EXPECT_EQ(x.store().obw(1, 2), 0);
    // Staying self-employed the business grows and a share of earnings is reinvested.
    o.SelfEmploymentOptions(6) = 0.5;
    x.store().labinc(1, 1) = 40;
    x.factors(3) = 1.1;
    f.s.semp_next = 1;
    business_wealth_and_unemployment_account(f);
    EXPECT_DOUBLE_EQ(x.store().obw(1, 2), c.business * 1.1 + 20);
    EXPECT_DOUBLE_EQ(f.s.available_wealth, 1000);
  }

  struct Account {
    double emp1, semp_next, next_balance, available;
  } accounts[] = {
      {1, 0, 110, 1000},  // grows by the interest and the contribution, within the bound 110
      {1, 1, 0, 1115},    // paid out with its growth when self-employment starts
      {0, 0, 0, 1100},    // paid out without interest
  };
  for (const Account& c : accounts) {
    ForwardFixture x;
    x.job.settings.employment_option_mode = 1;
    x.options().EmploymentOptions(31) = 0.1;
    x.bounds(kUpperNext + 10) = 110;
    x.store().unempins.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    x.store().unempins(1, 1) = 100;
    x.store().emp1(1, 1) = c.emp1;
    ForwardStep f = x.step(1, 1);
    f.s.wealth_now = 1000;
    f.s.semp_next = c.semp_next;
    f.s.ui_contribution_ref = 5;
    business_wealth_and_unemployment_account(f);
    EXPECT_DOUBLE_EQ(x.store().unempins(1, 2), c.next_balance);
    EXPECT_DOUBLE_EQ(f.s.available_wealth, c.available);
  }
}

TEST(ForwardBudget, SavingsWithdrawalIsLimitedToTheGrownBalance) {
  ForwardFixture x;
  x.options().ModelOptions(47) = 1;
  PopulationStore& p = x.store();
  p.isa.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
  p.isa_cont.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
  p.isa(1, 1) = 100;
  x.factors(2) = 1.1;
  p.isa_cont(1, 1) = -200;
  ForwardStep f = x.step(1, 1);
  next_savings_balance(f);
  EXPECT_DOUBLE_EQ(p.isa_cont(1, 1), -110);
  EXPECT_EQ(p.isa(1, 2), 0);
  p.isa_cont(1, 1) = 20;
  next_savings_balance(f);
  EXPECT_DOUBLE_EQ(p.isa(1, 2), 130);
}

TEST(ForwardBudget, CompositionFactor) {
  EXPECT_DOUBLE_EQ(composition_factor(2, 1, 0.6), 0.6);
  EXPECT_DOUBLE_EQ(composition_factor(1, 2, 0.5), 2.0);
  EXPECT_DOUBLE_EQ(composition_factor(1, 1, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(composition_factor(2, 2, 0.3), 1.0);
  const Lines lines = fatal_lines([] { composition_factor(1, 2, 0.0); });
  ASSERT_EQ(lines.size(), 2u);
}

// Wealth of next period: 1000 available + 300 net + 10 unrealised housing
// return - 200 spending - 4 x 10 committed - 20 saved - 5 indirect taxes,
// 1045, within the bounds of next period (the consumption it takes is the one
// already kept within the unit's resources).
TEST(ForwardBudget, NextPeriodWealthWithCompositionChangeAndBounds) {
  struct Case {
    double explicit_adults;
    int age;
    double na_now, na_next, lower, upper, wealth, op_next;
  } cases[] = {
      {0, 70, 2, 1, -1e6, 1e6, 1045 * 0.6, 50},  // past SPA, the partner leaves
      {0, 70, 1, 2, -1e6, 1e6, 1045 / 0.6, 200},
      {0, 60, 2, 1, -1e6, 1e6, 1045, 100},  // before SPA no change
      {1, 70, 2, 1, -1e6, 1e6, 1045, 100},  // adults simulated one by one
      {0, 60, 1, 1, 1100, 1e6, 1100, 100},  // raised to the lower bound
      {0, 60, 1, 1, -1e6, 900, 900, 100},   // cut to the upper bound
  };
  for (const Case& c : cases) {
    ForwardFixture x;
    JobOptions& o = x.options();
    o.ModelOptions(18) = c.explicit_adults;
    o.ExpectationOptions(18) = 0.6;
    o.ExpectationOptions(22) = 0.5;
    o.ExpectationOptions(31) = 0.5;
    PopulationStore& p = x.store();
    p.OPpen.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    p.isa.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    p.isa_cont.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    p.age(1, 1) = c.age;
    p.na(1, 1) = c.na_now;
    p.na(1, 2) = c.na_next;
    p.OPpen(1, 2) = 100;
    p.net(1, 1) = 300;
    p.hsguret(1, 1) = 10;
    p.cons(1, 1) = 200;
    p.comexcc(1, 1) = p.comexhl(1, 1) = p.comexhs(1, 1) = p.comexot(1, 1) = 10;
    p.isa_cont(1, 1) = 20;
    x.bounds(kLowerNext + 1) = c.lower;
    x.bounds(kUpperNext + 1) = c.upper;
    ForwardStep f = x.step(1, 1);
    f.s.available_wealth = 1000;
    f.s.indirect_tax_total = 5;
    next_period_wealth(f);
    EXPECT_NEAR(p.w(1, 2), c.wealth, 1e-9) << c.age << " " << c.na_now << " " << c.na_next;
    EXPECT_NEAR(p.OPpen(1, 2), c.op_next, 1e-9);
    EXPECT_EQ(p.cons(1, 1), 200);
  }
}

// The consumption a unit keeps: 1000 available + 300 net + 10 unrealised
// housing return - 4 x 10 committed - 20 saved leave 1250 for consumption and
// its indirect taxes. Without indirect taxes a consumption of 200 leaves 1050;
// with VAT of 20 % on all spending (consumption and the committed 40) it
// leaves 1002. Below the lower bound the unit consumes less, down to nothing;
// the indirect taxes are those of the consumption kept, and the work data
// records the decided consumption of 200 and the consumption kept.
TEST(ForwardBudget, ConsumptionKeptWithinResourcesWithItsIndirectTaxes) {
  struct Case {
    double vat, lower, kept;
  } cases[] = {
      {0, -1e6, 200},
      {0, 1050, 200},  // exactly at the bound
      {0, 1100, 150},  // 50 less
      {0, 1300, 0},    // the shortfall exceeds the consumption: nothing
      {0, -999, 200},  // a bound not in use cuts nothing
      {0.2, 1002, 200},
      {0.2, 1100, 142 / 1.2},  // 1250 - c - 0.2 (c + 40) = 1100 at c = 142 / 1.2
      {0.2, 1300, 0},
  };
  for (const Case& c : cases) {
    ForwardFixture x;
    JobOptions& o = x.options();
    PopulationStore& p = x.store();
    if (c.vat > 0) {
      o.IndirectTaxParameters(1) = 1;
      o.IndirectTaxParameters(5) = c.vat;  // the standard rate, on a share of 1
      o.IndirectTaxParameters(30) = 1;
      for (StoreArray2* a : {&p.vat_sr, &p.vat_rr, &p.alc_dy, &p.tbc_dy, &p.ful_dy, &p.isr_dy,
                             &p.ihr_dy})
        a->allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    }
    p.isa.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    p.isa_cont.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    p.net(1, 1) = 300;
    p.hsguret(1, 1) = 10;
    p.cons(1, 1) = 200;
    p.comexcc(1, 1) = p.comexhl(1, 1) = p.comexhs(1, 1) = p.comexot(1, 1) = 10;
    p.isa_cont(1, 1) = 20;
    x.bounds(kLowerNext + 1) = c.lower;
    x.work.consumption_steps.resize(ForwardFixture::kRows, ForwardFixture::kYears);
    ForwardStep f = x.step(1, 1);
    f.s.available_wealth = 1000;
    keep_consumption_within_resources(f);
    EXPECT_NEAR(p.cons(1, 1), c.kept, 1e-6) << c.vat << " " << c.lower;
    const double vat = c.vat * (p.cons(1, 1) + 40);
    EXPECT_NEAR(f.s.indirect_tax_total, vat, 1e-9) << c.vat << " " << c.lower;
    if (c.vat > 0) {
      EXPECT_NEAR(p.vat_sr(1, 1), vat, 1e-9);
    }
    const ConsumptionStep& step = x.work.consumption_steps(1, 1);
    EXPECT_TRUE(step.stepped);
    EXPECT_EQ(step.decided, 200);
    EXPECT_EQ(step.kept, p.cons(1, 1)) << c.vat << " " << c.lower;
    EXPECT_FALSE(x.work.consumption_steps(2, 1).stepped);
    next_period_wealth(f);
    const double left = 1250 - p.cons(1, 1) - vat;
    EXPECT_NEAR(p.w(1, 2), c.lower == -999 ? left : std::max(c.lower, left), 1e-6);
    if (c.kept > 0 && c.kept < 200) {
      EXPECT_NEAR(left, c.lower, 1e-6);  // lowered to the bound
    }
  }
}

TEST(ForwardBudget, OwnBoundsAndTotalWealth) {
  ForwardFixture x;
  PopulationStore& p = x.store();
  for (StoreArray2* a : {&p.OPpen, &p.OPpenb, &p.PPpen, &p.PPpenb, &p.isa, &p.obw})
    a->allocate(ForwardFixture::kRows, ForwardFixture::kYears);
  x.bounds(kUpperNext + 9) = 50;
  x.bounds(kUpperNext + 7) = 1e6;
  p.isa(1, 2) = 80;
  p.obw(1, 2) = -5;
  p.w(1, 2) = 1000;
  p.OPpenb(1, 2) = 200;
  p.PPpenb(1, 2) = 30;
  ForwardStep f = x.step(1, 1);
  bound_savings_and_business(f);
  total_wealth(f);
  EXPECT_EQ(p.isa(1, 2), 50);
  EXPECT_EQ(p.obw(1, 2), 0);
  EXPECT_DOUBLE_EQ(p.w2(1, 2), 1280);
}

TEST(ForwardPersons, ProfileOfTheNextYear) {
  struct Case {
    int year;
    double value;
  } cases[] = {{2019, 1.0}, {2020, 1.25}, {2022, 1.75}, {2023, 2.0}, {2024, 2.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(next_year_profile_blend(1.0, 2.0, c.year, 2020, 2024), c.value) << c.year;
}

TEST(ForwardPersons, EducationLevelAndStageEnd) {
  ForwardFixture x;
  JobOptions& o = x.options();
  o.ModelOptions(62) = 1;
  o.EducationOptions(1) = 3;
  o.EducationOptions(2) = 1;
  PopulationStore& p = x.store();
  p.education.allocate(ForwardFixture::kRows, 5);
  p.educndage.allocate(ForwardFixture::kRows, 4);
  const double levels[5] = {1, 2, 3, 4, 4}, ends[4] = {18, 21, 40, 999};
  for (int k = 1; k <= 5; ++k) p.education(1, k) = levels[k - 1];
  for (int k = 1; k <= 4; ++k) p.educndage(1, k) = ends[k - 1];
  ForwardStep f = x.step(1, 1);  // aged 40: the third stage ends now
  education_and_health_states(f);
  EXPECT_EQ(f.s.education_level, 3);
  EXPECT_EQ(f.s.education_stage_ends, 1);
  EXPECT_EQ(f.s.graduate_flag, 1.0);
  ForwardStep g = x.step(1, 2);  // aged 41
  education_and_health_states(g);
  EXPECT_EQ(g.s.education_level, 4);
  EXPECT_EQ(g.s.education_stage_ends, 0);
  p.education(1, 4) = 7;
  EXPECT_EQ(fatal_lines([&] { education_and_health_states(g); }).size(), 2u);
}

// Training with the full-time course of one year: a decision of 1 completes
// a half-finished course, the gain in the wage effect coming once.
struct TrainingFixture : ForwardFixture {
  TrainingFixture() {
    JobOptions& o = options();
    o.ModelOptions(64) = 1;
    o.EducationOptions(23) = 1;
    o.EducationOptions(25) = 0.3;
    o.EducationOptions(31) = 7;
    o.EducationOptions(80) = 0.2;  // time record of a single adult at level 1
    o.EducationOptions(22) = 55;
    o.WageEquationParameters(17) = 1;
    o.WageEquationParameters(18) = 0.5;
    o.WageEquationParameters(19) = 0.25;
    PopulationStore& p = store();
    for (StoreArray2* a : {&p.training, &p.train_decis, &p.traintime, &p.ind_eff})
      a->allocate(kRows, kYears);
    p.ind_eff(1, 1) = 0.2;
    job.innovations.individual_effect_shocks(1, 2) = 1.0;
  }
};

TEST(ForwardPersons, TrainingProgressAndCompletion) {
  const double gain = 1.25 * 0.2 + std::sqrt(0.5 - 0.0625);
  struct Case {
    double decision, before, drop_out;
    double after, effect, time;
  } cases[] = {
      {0.03, 0.5, 0, 0.5, 0.2, 0},    // no training: carried
      {1.0, 0.5, 0, 1.0, gain, 0.3},  // completed now: the wage effect improves
      {1.0, 1.0, 0, 1.0, 0.2, 0.3},   // already complete: no second gain
      {0.3, 0.2, 0, 0.5, 0.2, 0.09}, {1.0, 0.5, 0.9, 0.5, 0.2, 0},  // dropped out
  };
  for (const Case& c : cases) {
    TrainingFixture x;
    if (c.drop_out > 0) {
      x.options().EducationOptions(29) = 1;
      x.options().EducationOptions(32) = c.drop_out;
    }
    PopulationStore& p = x.store();
    p.train_decis(1, 1) = c.decision;
    p.training(1, 1) = c.before;
    ForwardStep f = x.step(1, 1);
    training_progress(f);
    EXPECT_DOUBLE_EQ(p.training(1, 2), c.after) << c.decision << " " << c.before;
    EXPECT_DOUBLE_EQ(p.ind_eff(1, 2), c.effect) << c.decision << " " << c.before;
    EXPECT_DOUBLE_EQ(f.s.training_time, c.time) << c.decision << " " << c.before;
    if (c.decision > 0.05) {
      EXPECT_DOUBLE_EQ(f.s.training_cost, 7 * c.decision);
    }
  }
  TrainingFixture x;  // at the end age an unfinished course is dropped
  x.store().age(1, 1) = 55;
  x.store().train_decis(1, 1) = 0.3;
  x.store().training(1, 1) = 0.2;
  ForwardStep f = x.step(1, 1);
  training_progress(f);
  EXPECT_EQ(x.store().training(1, 2), 0);
  EXPECT_DOUBLE_EQ(x.store().traintime(1, 1), 0.2 * 0.3);
}

TEST(ForwardPersons, HumanCapitalOfTheFirstWageEquationAndExpectedWage) {
  ForwardFixture x;
  JobOptions& o = x.options();
  o.WageEquationParameters(1) = 1;
  o.WageEquationParameters(22) = 0.9;
  o.WageEquationParameters(21) = 0.04;
  o.WageEquationParameters(16) = 1;
  o.StatePensionOptions(7) = 5;
  o.StatePensionOptions(8) = 1000;
  PopulationStore& p = x.store();
  p.humcap(1, 1) = 10;
  ForwardStep f = x.step(1, 1);
  next_human_capital(f);
  EXPECT_DOUBLE_EQ(p.humcap(1, 2), 0.9 * 10 + 0.2 * 0.5);
  f.s.retirement_ramp_value = 0.5;
  f.s.non_graduate_factor = 1;
  f.s.health_factor = 1;
  f.s.growth_index = 1.2;
  compute_expected_next_wage(f);
  EXPECT_DOUBLE_EQ(f.s.expected_next_wage, 1000 * 0.6);  // exp(9.1) cut to the upper bound
  p.humcap(1, 2) = -10;
  compute_expected_next_wage(f);
  EXPECT_DOUBLE_EQ(f.s.expected_next_wage, 5 * 0.6);

  x.bounds(kUpperNext + 2) = 5;  // within the next age's bounds
  next_human_capital(f);
  EXPECT_DOUBLE_EQ(p.humcap(1, 2), 5);
  p.age(1, 2) = 65;  // beyond the last working age next period
  next_human_capital(f);
  EXPECT_EQ(p.humcap(1, 2), 0);
}

// The retirement ramp from 0.1 at 55 to 0.5 at 65, applied to next year's
// age when the adult is retired next period.
TEST(ForwardPersons, RetirementRampAndWageGrowthOfTheEducationGroup) {
  struct Ramp {
    int age;
    double retired_next, ramp;
  } ramps[] = {{59, 1, 0.1 + 0.4 * 5 / 10}, {64, 1, 0.5}, {59, 0, 0.0}};
  for (const Ramp& c : ramps) {
    ForwardFixture x;
    OptionRecord& eo = x.options().EmploymentOptions;
    eo(8) = 1;
    eo(9) = 55;
    eo(13) = 65;
    eo(14) = 0.1;
    eo(15) = 0.5;
    x.store().age(1, 1) = c.age;
    x.store().ret(1, 2) = c.retired_next;
    ForwardStep f = x.step(1, 1);
    next_period_wage_factors(f);
    EXPECT_DOUBLE_EQ(f.s.retirement_ramp_value, c.ramp) << c.age;
  }

  struct Growth {
    double education_modelled;
    int level;
    double growth, non_graduate;
  } groups[] = {{0, 1, 1.1, 1.0}, {1, 1, 1.2, 1.5}, {1, 3, 1.3, 1.0}};
  for (const Growth& c : groups) {
    ForwardFixture x;
    JobOptions& o = x.options();
    o.ModelOptions(62) = c.education_modelled;
    o.EducationOptions(1) = 3;
    o.EducationOptions(2) = 1;
    o.EducationOptions(10) = 1;
    DerivedParameters& d = x.job.derived;
    for (int k : {7, 8, 9}) d.MacroYearSeries(k).fill(9.0);
    const int next_year = x.year_idx(x.column_year(1) + 1);
    d.MacroYearSeries(7)(next_year) = 1.1;
    d.MacroYearSeries(8)(next_year) = 1.2;
    d.MacroYearSeries(9)(next_year) = 1.3;
    // The non-graduate profile of age 41 moves from 1 to 2 over 2019 to 2023:
    // 1.5 in 2021, the year after the period.
    d.NonGraduateWageProfile.resize(ForwardFixture::kAges, 5, 2);
    d.NonGraduateWageProfile(x.age_idx(41), 1, 1) = 1.0;
    d.NonGraduateWageProfile(x.age_idx(41), 1, 2) = 2.0;
    x.job.settings.ng2_first_column = 2019;
    x.job.settings.ng2_last_column = 2023;
    ForwardStep f = x.step(1, 1);  // aged 40 in 2020
    f.s.education_level = c.level;
    next_period_wage_factors(f);
    EXPECT_DOUBLE_EQ(f.s.growth_index, c.growth) << c.level;
    EXPECT_DOUBLE_EQ(f.s.non_graduate_factor, c.non_graduate) << c.level;
    EXPECT_DOUBLE_EQ(f.s.health_factor, 1.0);
  }
}

TEST(ForwardPersons, HealthFactorOfNextPeriodForBothAdults) {
  ForwardFixture x;
  JobOptions& o = x.options();
  o.ModelOptions(45) = 1;
  o.ModelOptions(18) = 1;
  o.HealthOptions(3) = 1;
  PopulationStore& p = x.store();
  p.hlthstate.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
  p.spouse_link.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
  p.hlthstate(1, 2) = 2;
  p.hlthstate(2, 2) = 3;
  DerivedParameters& d = x.job.derived;
  d.HealthWageProfile.resize(ForwardFixture::kAges, 3, 2);
  const int a1 = x.age_idx(41);
  for (int state = 1; state <= 3; ++state) {
    d.HealthWageProfile(a1, state, 1) = 1.0 - 0.1 * state;
    d.HealthWageProfile(a1, state, 2) = 1.0 - 0.1 * state;
  }
  ForwardStep single = x.step(1, 1);
  next_period_wage_factors(single);
  EXPECT_DOUBLE_EQ(single.s.health_factor, 0.8);
  p.na(1, 2) = 2;  // a couple next period: the partner's state counts too
  p.spouse_link(1, 2) = 2;
  ForwardStep couple = x.step(1, 1);
  next_period_wage_factors(couple);
  EXPECT_DOUBLE_EQ(couple.s.health_factor, 0.8 * 0.7);
  p.age(1, 2) = 0;  // absent next period: no factor
  ForwardStep absent = x.step(1, 1);
  next_period_wage_factors(absent);
  EXPECT_DOUBLE_EQ(absent.s.health_factor, 1.0);
}

// The second wage equation's constant of each change of composition:
// single to single 0.1, single to couple 0.2, couple to single 0.3, couple to
// couple 0.4, on human capital 10.
TEST(ForwardPersons, HumanCapitalOfTheSecondWageEquationByCompositionChange) {
  struct Case {
    double na_now, na_next, growth;
  } cases[] = {{1, 1, 0.1}, {1, 2, 0.2}, {2, 1, 0.3}, {2, 2, 0.4}};
  for (const Case& c : cases) {
    ForwardFixture x;
    OptionRecord& w2 = x.options().WageEquation2Parameters;
    w2(1) = 1;
    w2(9) = 0.1;
    w2(46) = 0.2;
    w2(35) = 0.3;
    w2(24) = 0.4;
    PopulationStore& p = x.store();
    p.humcap(1, 1) = 10;
    p.na(1, 1) = c.na_now;
    p.na(1, 2) = c.na_next;
    ForwardStep f = x.step(1, 1);
    next_human_capital(f);
    EXPECT_NEAR(p.humcap(1, 2), 10 * std::exp(c.growth), 1e-12) << c.na_now << " " << c.na_next;
  }
}

// A stand-in for the taxes library: net income 100 + age, costs 2, 3 and 4,
// benefit k worth k, tax k worth 10 k, user outputs 21 and 22; the input of
// the last call is kept.
std::vector<double> last_tax_inputs;
void stub_tax(const int* age, const int*, const int* n_in, const double* in, const int*,
              const double*, const int*, const double*, double* out, const int* n_out) {
  last_tax_inputs.assign(in, in + *n_in);
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  out[0] = 100.0 + *age;
  out[1] = 2;
  out[2] = 3;
  out[3] = 4;
  for (int k = 1; k <= 7; ++k) out[4 + k - 1] = k;
  for (int k = 1; k <= 9; ++k) out[11 + k - 1] = 10.0 * k;
  if (*n_out > 21) {
    out[20] = 21;
    out[21] = 22;
  }
}

// Net income of 1000 times the rate on the unit's wealth (tax input 9).
void net_income_is_the_wealth_rate(const int*, const int*, const int*, const double* in,
                                   const int*, const double*, const int*, const double*,
                                   double* out, const int* n_out) {
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  out[0] = 1000.0 * in[8];
}

// A unit in debt, its debt ceiling far away, pays the borrowing rate without
// debt (financial item 4, 3%), not the rate at the ceiling (item 5, 8%): the
// rate the solver's rules were solved at.
TEST(ForwardTaxBenefit, ADebtorPaysTheRateWithoutDebt) {
  ForwardFixture x;
  x.options().ExpectationOptions(13) = 1e9;
  x.work.tax_routine = net_income_is_the_wealth_rate;
  DerivedParameters& d = x.job.derived;
  d.MacroYearSeries(4).fill(0.08);  // item 5
  d.MacroYearSeries(5).fill(0.03);  // item 4
  ForwardStep f = x.step(1, 2);
  f.s.wealth_now = -500;
  f.s.ref_health = f.s.partner_health = 1;
  evaluate_tax_benefit(f);
  EXPECT_NEAR(f.s.net_income, 30.0, 1e-4);
}

TEST(ForwardTaxBenefit, EvaluatesTheUnitAndStoresThePeriodsResults) {
  ForwardFixture x;
  JobOptions& o = x.options();
  o.PolicyParameters(12) = 20;
  o.PolicyParameters(13) = 22;
  o.SimulationFrameOptions(62) = 1;  // reduced-form consumption
  o.ExpectationOptions(11) = 15;
  x.job.settings.tax_output_count = 22;
  x.work.user_tax_count = 2;
  x.work.tax_routine = stub_tax;
  x.work.reduced_form.consumption_ratio.resize(ForwardFixture::kRows);
  for (Vec1<double>& v : x.work.reduced_form.precomputed_wage_results)
    v.resize(ForwardFixture::kRows);
  x.work.reduced_form.consumption_ratio(1) = 0.5;
  PopulationStore& p = x.store();
  p.user_tax.allocate(ForwardFixture::kRows, ForwardFixture::kYears, 2);
  p.inherit_age(1, 2) = 41;
  p.inherit_val(1, 2) = 33;
  p.inherit_age(1, 4) = 41;  // the last slot due at the age counts
  p.inherit_val(1, 4) = 44;
  p.taxagg(1, 2) = 7;  // the tax on the period's lump sums
  p.labinc(1, 2) = 50;
  p.peninc(1, 2) = 5;
  ForwardStep f = x.step(1, 2);
  f.s.ref_health = f.s.partner_health = 1;
  f.s.training_cost = 1;
  evaluate_tax_benefit(f);
  EXPECT_DOUBLE_EQ(f.s.inheritance, 44);
  EXPECT_DOUBLE_EQ(last_tax_inputs.at(116), 52 * 44);
  EXPECT_DOUBLE_EQ(f.s.return_factor, 1.02);
  EXPECT_EQ(f.s.long_ownership_flag, 0);
  EXPECT_DOUBLE_EQ(f.s.net_income, 141);
  store_period_results(f);
  EXPECT_DOUBLE_EQ(p.net(1, 2), 141);
  EXPECT_DOUBLE_EQ(p.comexcc(1, 2), 2);
  EXPECT_DOUBLE_EQ(p.comexhs(1, 2), 3);
  EXPECT_DOUBLE_EQ(p.comexhl(1, 2), 4);
  EXPECT_DOUBLE_EQ(p.comexot(1, 2), 1 + f.s.other_spending);
  EXPECT_DOUBLE_EQ(p.nic(1, 2), 80);
  EXPECT_DOUBLE_EQ(p.taxagg(1, 2), 7 + 280);
  EXPECT_DOUBLE_EQ(p.benagg(1, 2), 28);
  EXPECT_DOUBLE_EQ(p.ben(1, 2, 3), 3);
  EXPECT_DOUBLE_EQ(p.tax(1, 2, 7), 70);
  EXPECT_DOUBLE_EQ(p.user_tax(1, 2, 1), 21);
  EXPECT_DOUBLE_EQ(p.user_tax(1, 2, 2), 22);
  EXPECT_DOUBLE_EQ(p.prett(1, 2), 55 + p.hsgrret(1, 2) + p.ninvinc(1, 2));
  EXPECT_DOUBLE_EQ(p.cons(1, 2), 0.5 * 141 - 9 - p.comexot(1, 2));
  EXPECT_EQ(f.s.indirect_tax_total, 0);
  x.work.reduced_form.consumption_ratio(1) = 0.01;  // the floor of the reduced form
  store_period_results(f);
  EXPECT_DOUBLE_EQ(p.cons(1, 2), 15);
}

}  // namespace
