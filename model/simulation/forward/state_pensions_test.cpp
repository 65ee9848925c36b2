// Hand cases of the state-pension procedures of the forward step.

#include <gtest/gtest.h>

#include "simulation/forward/forward_pensions.h"
#include "simulation/forward/forward_pensions_testing.h"
#include "testing/fatal_lines.h"

namespace {

TEST(StatePensionIncome, BasicPensionByQualifyingYearsAndAdults) {
  struct Case {
    double years, adults, couple_rate, pension;
  } cases[] = {
      {5, 1, 60, 0},      // below the minimum years
      {20, 1, 60, 50},    // pro rata of the full rate
      {20, 2, 150, 75},   // pro rata of the couple rate when that is larger
      {60, 1, 60, 100},   // a single adult gets at most the full rate
      {60, 2, 60, 150},   // 1.5 F: one and a half full rates
      {45, 2, 60, 100},   // beyond F by less than the minimum
      {45, 2, 120, 120},
  };
  for (const Case& c : cases) {
    PensionFixture t;
    t.set_age(29);  // the state pension age
    t.store().prec(1, 1) = 30;
    OptionRecord& PO = t.PO();
    PO(21) = 1;
    PO(93) = 100;
    PO(94) = c.couple_rate;
    PO(95) = 40;
    PO(122) = 10;
    t.factors(6) = 1.1;
    t.store().cp1(1, 4) = c.years;
    t.store().na(1, 4) = c.adults;
    ForwardStep f = t.step();
    state_pension_income_and_indexation(f);
    EXPECT_DOUBLE_EQ(f.s.state_pension_income, c.pension * 1.1) << c.years << " " << c.adults;
    store_state_pension_income(f);
    EXPECT_DOUBLE_EQ(t.store().cpinc(1, 4), c.pension * 1.1);
  }
}

TEST(StatePensionIncome, EarningsRelatedPensionIsPaidFromTheReceiptAgeAndIndexed) {
  for (int age : {25, 27}) {
    PensionFixture t;
    t.set_age(age);  // receipt age 27, state pension age 29
    t.PO()(23) = 1;
    t.PO()(21) = 1;
    t.PO()(95) = 40;
    t.PO()(109) = 0.01;
    t.PO()(110) = 0.03;
    t.store().cp1(1, 4) = 30;
    t.store().cp2(1, 4) = 12;
    ForwardStep f = t.step();
    state_pension_rights_at_start(f);
    f.s.cp1_accrual = 1;
    f.s.cp2_accrual = 0.5;
    state_pension_income_and_indexation(f);
    EXPECT_EQ(f.s.state_pension_income, age == 27 ? 12 : 0);
    EXPECT_DOUBLE_EQ(f.s.cp2_value, 12 * (age == 27 ? 1.03 : 1.01) + 0.5);
    EXPECT_EQ(f.s.cp1_years, 31);
    next_state_pension_rights(f);
    EXPECT_EQ(t.store().cp1(1, 5), 31);
    EXPECT_DOUBLE_EQ(t.store().cp2(1, 5), f.s.cp2_value);
  }
}

TEST(StatePensionIncome, AZeroNumberOfFullYearsStops) {
  PensionFixture t;
  t.set_age(29);
  t.PO()(22) = 1;
  ForwardStep f = t.step();
  const auto lines = fatal_lines([&] { state_pension_income_and_indexation(f); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "PensionOptions element 95 (years of a full basic state pension) is 0,");
}

// A couple (adults simulated one by one) both earning 1000 at age 25, earnings
// index 1, qualifying earnings 100, maximum years 40.
struct Accrual : PensionFixture, ::testing::Test {
  Accrual() {
    MO()(18) = 1;
    PO()(21) = 1;
    PO()(23) = 1;
    PO()(96) = 100;
    PO()(104) = 100;
    PO()(105) = 150;
    PO()(106) = 800;
    PO()(107) = 0.2;
    PO()(108) = 0.25;
    job().options.StatePensionOptions(6) = 40;
    store().na(1, 4) = 2;
    store().emp1(1, 4) = 1;
    store().emp2(1, 4) = 1;
  }
  ForwardStep couple(double e1, double e2) {
    ForwardStep f = step();
    f.s.earnings_index = 1;
    f.s.ref_earnings = e1;
    f.s.partner_earnings = e2;
    f.s.labour_income = e1 + e2;
    state_pension_rights_at_start(f);
    return f;
  }
  // Earnings-related accrual of earnings e over the 9 years from age 20 to 29.
  static double a(double e) {
    return (0.2 * 50 + 0.25 * std::max(0.0, std::min(e, 800.0) - 150)) / 9;
  }
};

TEST_F(Accrual, QualifyingYearsOfBothAdultsUpToTheReferenceAdultsHalf) {
  struct Case {
    double cp1, e1, e2, years;
  } cases[] = {{10, 1000, 1000, 2}, {10, 1000, 50, 1}, {20.5, 1000, 1000, 1}, {20.5, 50, 50, 0}};
  for (const Case& c : cases) {
    store().cp1(1, 4) = c.cp1;
    ForwardStep f = couple(c.e1, c.e2);
    qualifying_years_accrual(f);
    EXPECT_EQ(f.s.cp1_accrual, c.years) << c.cp1 << " " << c.e1 << " " << c.e2;
  }
  // Years are gained up to the margin after the state pension age, not beyond.
  store().cp1(1, 4) = 10;
  set_age(30);
  for (int margin : {1, 0}) {
    PO()(123) = margin;
    ForwardStep late = couple(1000, 1000);
    qualifying_years_accrual(late);
    EXPECT_EQ(late.s.cp1_accrual, margin == 1 ? 2 : 0);
  }
}

TEST_F(Accrual, TheCarersCreditByTheYoungestChildServesOneAdult) {
  MO()(19) = 1;
  PO()(98) = 1;
  PO()(132) = 3;
  job().options.DemographicOptions(7) = 2;
  job().options.DemographicOptions(9) = 20;   // group 1: born at the parent's age 20
  job().options.DemographicOptions(11) = 23;  // group 2: at 23
  store().nk_all(1, 4, 2) = 1;                // a child of 2
  ForwardStep ref_credited = couple(50, 50);
  qualifying_years_accrual(ref_credited);
  EXPECT_EQ(ref_credited.s.cp1_accrual, 1);
  ForwardStep partner_credited = couple(1000, 50);
  qualifying_years_accrual(partner_credited);
  EXPECT_EQ(partner_credited.s.cp1_accrual, 2);
  store().nk_all(1, 4, 2) = 0;
  store().nk_all(1, 4, 1) = 1;  // a child of 5
  ForwardStep too_old = couple(50, 50);
  qualifying_years_accrual(too_old);
  EXPECT_EQ(too_old.s.cp1_accrual, 0);
}

TEST_F(Accrual, EarningsRelatedAccrualOfBothAdultsAndItsStops) {
  ForwardStep f = couple(1000, 300);
  earnings_related_accrual(f);
  EXPECT_DOUBLE_EQ(f.s.cp2_accrual, a(1000) + a(300));
  // Contracted out: no earnings-related accrual, but qualifying years.
  ForwardStep out = couple(1000, 300);
  out.s.contracted_out_flag = 1;
  earnings_related_accrual(out);
  qualifying_years_accrual(out);
  EXPECT_EQ(out.s.cp2_accrual, 0);
  EXPECT_EQ(out.s.cp1_accrual, 2);
  // The accrual stops at the state pension age.
  set_age(29);
  store().prec(1, 1) = 30;
  ForwardStep at_spa = couple(1000, 300);
  earnings_related_accrual(at_spa);
  EXPECT_EQ(at_spa.s.cp2_accrual, 0);
}

TEST_F(Accrual, TheAgeCreditReachesThePartnerOnlyWhenTheReferenceAdultQualifiesOtherwise) {
  PO()(119) = 1;
  PO()(120) = 24;
  PO()(121) = 26;
  ForwardStep by_age = couple(50, 50);
  earnings_related_accrual(by_age);
  EXPECT_DOUBLE_EQ(by_age.s.cp2_accrual, a(50));
  ForwardStep by_earnings = couple(1000, 50);
  earnings_related_accrual(by_earnings);
  EXPECT_DOUBLE_EQ(by_earnings.s.cp2_accrual, a(1000) + a(50));
}

TEST_F(Accrual, UnitsWithoutAdultsOneByOneUseTheUnitsLabourIncome) {
  MO()(18) = 0;
  ForwardStep f = couple(60, 60);
  earnings_related_accrual(f);
  qualifying_years_accrual(f);
  EXPECT_DOUBLE_EQ(f.s.cp2_accrual, a(120));
  EXPECT_EQ(f.s.cp1_accrual, 1);
  store().cp1(1, 4) = 40;  // the maximum years
  ForwardStep full = couple(60, 60);
  qualifying_years_accrual(full);
  EXPECT_EQ(full.s.cp1_accrual, 0);
  no_state_pension_accrual(f);
  EXPECT_EQ(f.s.cp1_accrual + f.s.cp2_accrual, 0);
}

TEST_F(Accrual, NextYearsWithinTheCapHalfForASingleAdult) {
  struct Case {
    double adults, years, bounded;
  } cases[] = {{1, 25, 20}, {2, 45, 40}, {2, 30, 30}, {1, -2, 0}};
  for (const Case& c : cases) {
    store().na(1, 4) = c.adults;
    store().cp1(1, 5) = c.years;
    ForwardStep f = step();
    bound_qualifying_years(f);
    EXPECT_EQ(store().cp1(1, 5), c.bounded) << c.adults << " " << c.years;
  }
}

}  // namespace
