// UK tax function 4: its differences from UK tax function 3 on round-number
// parameters, and its equality with tax function 3 when they are neutral.

#include <cmath>
#include <random>

#include "tax_call.h"
#include "uk_fixtures.h"

namespace {

using taxes_testing::lone_parent_in_work;
using taxes_testing::random_uk_unit;
using taxes_testing::TaxCall;
using taxes_testing::uk3_tax_unit;
using taxes_testing::uk3_unit;

double benefit(const TaxCall& call, int k) { return call.out(4 + k); }

// Out of work, renting: income support 80 and housing benefit 100 before any cap.
TaxCall capped_renter(double cap) {
  TaxCall call = uk3_unit();
  call.P(15) = 4.0;
  call.in(39) = 100.0;
  call.x(80, 1) = 120.0;
  call.x(45, 1) = 10.0;
  call.x(69, 1) = 80.0;
  call.x(111, 1) = cap;
  call.x(110, 1) = 1.0e6;
  return call;
}

TEST(Uk4BenefitCap, ReducesComponentsInOrder) {
  struct Case {
    const char* what;
    double cap;
    double income_support;
    double housing_benefit;
  };
  const Case cases[] = {
      {"below the cap", 200.0, 80.0, 100.0},
      {"at the cap", 180.0, 80.0, 100.0},
      {"first component cut", 150.0, 50.0, 100.0},
      {"cut runs on to housing benefit", 50.0, 0.0, 50.0},
  };
  for (const Case& c : cases) {
    TaxCall call = capped_renter(c.cap);
    EXPECT_NEAR(call.run(), c.income_support + c.housing_benefit, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 1), c.income_support, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 5), c.housing_benefit, 1e-9) << c.what;
  }
}

TEST(Uk4BenefitCap, CarersExemptionTakeUpAndPensionAge) {
  struct Case {
    const char* what;
    double exemption;
    double housing_benefit;
  };
  // Carers allowance 60 beats income support 50: total 160 against a cap of 100.
  const Case cases[] = {{"exempt", 1.0, 100.0}, {"not exempt", 0.0, 40.0}};
  for (const Case& c : cases) {
    TaxCall call = capped_renter(100.0);
    call.in(83) = 1.0;
    call.x(69, 1) = 50.0;
    call.x(191, 1) = 60.0;
    call.x(192, 1) = 100.0;
    call.x(194, 1) = 200.0;
    call.x(198, 1) = c.exemption;
    call.run();
    EXPECT_NEAR(benefit(call, 7), 60.0, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 5), c.housing_benefit, 1e-9) << c.what;
  }
  {
    // The cap acts before take-up: capped amounts times the probability.
    TaxCall call = capped_renter(150.0);
    call.P(175) = 0.5;
    call.run();
    EXPECT_NEAR(benefit(call, 1), 0.5 * 50.0, 1e-9);
    EXPECT_NEAR(benefit(call, 5), 0.5 * 100.0, 1e-9);
  }
  {
    // Pension age: never capped.
    TaxCall call = capped_renter(50.0);
    call.age = 70;
    call.x(19, 3) = call.x(20, 3) = 150.0;
    call.x(24, 3) = 1.0;
    call.x(29, 3) = 10.0;
    call.run();
    EXPECT_NEAR(benefit(call, 1), 150.0, 1e-9);
    EXPECT_NEAR(benefit(call, 5), 100.0, 1e-9);
  }
}

TEST(Uk4IncomeTax, SavingsDeduction) {
  struct Case {
    const char* what;
    double earnings;
    double net;
  };
  // Interest 50; full deduction below taxable 500, at most 20 from 500, none
  // from 2000.
  const Case cases[] = {
      // Taxable 250 - 50: tax 20; insurance 30.
      {"full deduction", 400.0, 450.0 - 50.0},
      // Taxable exactly 500 - 20: tax 48; insurance 55.
      {"capped deduction", 650.0, 700.0 - 103.0},
      // Taxable 2400: tax 610; insurance 90 + 27.
      {"no deduction", 2350.0, 2400.0 - 727.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk3_tax_unit();
    call.P(15) = 4.0;
    call.x(110, 1) = call.x(111, 1) = 1.0e6;
    call.in(3) = c.earnings;
    call.in(7) = 50.0;
    call.x(200, 1) = 500.0;
    call.x(201, 1) = 1000.0;
    call.x(202, 1) = 20.0;
    call.x(203, 1) = 2000.0;
    call.x(204, 1) = 10.0;
    EXPECT_NEAR(call.run(), c.net, 1e-9) << c.what;
  }
}

TEST(Uk4Housing, MinimumAgeForHousingBenefit) {
  for (int age : {20, 25}) {
    TaxCall call = capped_renter(1.0e6);
    call.age = age;
    call.x(112, 1) = 25.0;
    call.x(81, 1) = 20.0;
    call.x(51, 1) = 1.0;
    call.run();
    EXPECT_NEAR(benefit(call, 5), age < 25 ? 0.0 : 100.0, 1e-9) << age;
    EXPECT_NEAR(benefit(call, 4), 0.0, 1e-9) << age;  // council tax benefit pays it all
  }
}

TEST(Uk4TaxCredits, ChildLimitsOfChildcareAndChildTaxCredit) {
  // Children aged 0, 5 and 6 with a limit of two: pools 28.07 + 6.17 and 6.17;
  // child tax credit for two of three.
  TaxCall call = lone_parent_in_work(300.0);
  call.P(15) = 4.0;
  call.x(110, 1) = call.x(111, 1) = 1.0e6;
  call.in(20) = 3.0;
  call.in(41) = call.in(46) = call.in(47) = 1.0;
  call.x(108, 1) = 2.0;
  call.x(109, 1) = 2.0;
  call.run();
  const double childcare = 0.7 * 100.0 * (28.07 + 6.17) / (28.07 + 6.17 + 6.17);
  const double working = childcare + 40.0 + 20.0 + 10.0 - (300.0 - 100.0) * 0.4;
  EXPECT_NEAR(benefit(call, 2), working + 2 * 50.0 + 10.0, 1e-9);
}

TEST(Uk4Regime, ZeroCarersAllowanceGivesNoPremium) {
  TaxCall call = capped_renter(1.0e6);
  call.in(83) = 1.0;
  call.x(196, 1) = 30.0;  // premium defined as a share of a zero allowance
  const double net = call.run();
  EXPECT_TRUE(std::isfinite(net));
  EXPECT_NEAR(benefit(call, 1), 80.0, 1e-9);
}

TEST(Uk4Properties, EqualsUk3WhenItsOwnRowsAreNeutral) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> interest(0.0, 80.0);
  for (int unit = 0; unit < 40; ++unit) {
    TaxCall uk3 = random_uk_unit(rng);
    uk3.in(7) = interest(rng);
    uk3.in(19) = unit % 2 == 0 ? 1.0 : 1.5;
    uk3.x(110, 1) = uk3.x(111, 1) = 1.0e9;  // no cap
    uk3.x(112, 1) = 0.0;                     // no minimum age
    uk3.x(200, 1) = uk3.x(201, 1) = uk3.x(203, 1) = -1.0e9;  // no savings deduction
    uk3.x(108, 1) = uk3.x(109, 1) = 99.0;    // no child limits
    TaxCall uk4 = uk3;
    uk4.P(15) = 4.0;
    uk3.run();
    uk4.run();
    for (int k = 1; k <= 20; ++k) {
      EXPECT_NEAR(uk4.out(k), uk3.out(k), 1e-9 * (1.0 + std::fabs(uk3.out(k))))
          << "unit " << unit << ", output " << k;
    }
  }
}

}  // namespace
