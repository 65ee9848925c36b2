// UK tax function 1 on round-number parameters, computed by hand, and its
// take-up and mixture rules.

#include <cmath>
#include <random>

#include "tax_call.h"
#include "uk_fixtures.h"

namespace {

using taxes_testing::random_uk_unit;
using taxes_testing::TaxCall;
using taxes_testing::uk3_unit;

double benefit(const TaxCall& call, int k) { return call.out(4 + k); }

// No tax, full take-up, every benefit rate 0 until a test sets it.
TaxCall uk1_unit() {
  TaxCall call = uk3_unit();
  call.P(15) = 1.0;
  return call;
}

// Out of work and renting: top-up 80; housing benefit on rent 100 and council
// tax 20 against a threshold of 10 with tapers 0.5 and 0.2.
TaxCall uk1_renter() {
  TaxCall call = uk1_unit();
  call.x(69, 1) = 80.0;
  call.x(80, 1) = 100.0;
  call.x(81, 1) = 20.0;
  call.x(45, 1) = 10.0;
  call.x(56, 1) = 0.5;
  call.x(57, 1) = 0.2;
  return call;
}

TEST(Uk1TakeUp, DrawsAreRescaledFromOneDecisionToTheNext) {
  struct Case {
    const char* what;
    double draw;
    double second_probability;
    double top_up;
    double council_tax_benefit;  // component 3
    double housing_net;          // component 4: housing benefit less council tax
    double housing_cost;
  };
  // Means 80 against the threshold 10: housing benefit 100 - 35, council tax
  // benefit 20 - 14. N = 0.6: a draw of 0.3 takes up and leaves 0.5, which is
  // not below 0.5 but is below 0.6. Without a draw both are probabilities:
  // means 48, housing benefit 81, council tax benefit 12.4, times 0.3.
  const Case cases[] = {
      {"second decision no", 0.3, 0.5, 80.0, 0.0, 0.0, 0.0},
      {"second decision yes", 0.3, 0.6, 80.0, 6.0, 45.0, 100.0},
      {"no draw", -1.0, 0.5, 48.0, 12.4 * 0.3, (81.0 - 20.0) * 0.3, 100.0 * 0.3},
  };
  for (const Case& c : cases) {
    TaxCall call = uk1_renter();
    call.P(175) = 0.6;
    call.in(34) = c.draw;
    call.in(35) = c.second_probability;
    const double net = call.run();
    EXPECT_NEAR(benefit(call, 1), c.top_up, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 3), c.council_tax_benefit, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 4), c.housing_net, 1e-9) << c.what;
    EXPECT_NEAR(call.out(3), c.housing_cost, 1e-9) << c.what;
    EXPECT_NEAR(net, c.top_up + c.council_tax_benefit + c.housing_net, 1e-9) << c.what;
  }
}

TEST(Uk1WorkingAge, TopUpMinimumPayment) {
  struct Case {
    double minimum;
    double top_up;
  };
  // Top-up 80 - 10 of other income; a minimum share of 100 x income never binds.
  const Case cases[] = {{70.0, 70.0}, {70.5, 0.0}};
  for (const Case& c : cases) {
    TaxCall call = uk1_unit();
    call.in(107) = 10.0;
    call.x(69, 1) = 80.0;
    call.x(146, 1) = c.minimum;
    call.x(147, 1) = 100.0;
    EXPECT_NEAR(call.run(), 10.0 + c.top_up, 1e-9) << c.minimum;
  }
}

TaxCall uk1_working_parent(double earnings, double code, double full_time_code, int children) {
  TaxCall call = uk1_unit();
  call.in(1) = code;
  call.in(22) = full_time_code;
  call.in(20) = children;
  call.in(3) = earnings;
  call.in(38) = 100.0;
  auto x = [&call](int r) -> double& { return call.x(r, 1); };
  x(23) = 40.0;  // W0
  x(24) = 20.0;  // W2
  x(25) = 10.0;  // W30
  x(28) = 0.7;   // CS
  x(29) = 100.0;
  x(30) = 0.4;
  x(31) = 1.0e6;
  x(39) = 200.0;
  x(40) = 0.4;
  x(41) = 1.0e6;
  x(36) = 10.0;  // FE
  x(38) = 50.0;  // CE
  x(33) = 0.5;
  x(70) = 100.0;  // ISl
  x(75) = 30.0;   // ISk
  x(64) = 20.0;
  x(65) = 15.0;
  return call;
}

TEST(Uk1WorkingAge, CreditsAndTheirOverlapWithTheTopUp) {
  struct Case {
    const char* what;
    double earnings;
    double code;
    double full_time_code;
    int children;
    double lone_parent_amount;  // ISl
    double top_up;
    double credits;
  };
  const Case cases[] = {
      // Full time, two children: working credit 140 - 80, child credit 110.
      {"both credits", 300.0, 1.0, 1.0, 2, 100.0, 0.0, 60.0 + 110.0},
      // Working credit gone: child credit 110 + 140 - 500 x 0.4.
      {"child credit tapered", 600.0, 1.0, 1.0, 2, 100.0, 0.0, 50.0},
      // Part time, one child: working credit 40 + 70 + 20 - 50 x 0.4 at the
      // rate 0.4, child credit 60; a top-up takes the net rate to 0, so the
      // larger of the two is paid alone, the top-up on a tie.
      {"credits larger", 150.0, 1.0, 2.0, 1, 200.0, 0.0, 170.0},
      {"top-up larger", 150.0, 1.0, 2.0, 1, 300.0, 180.0, 0.0},
      {"equal: top-up kept", 150.0, 1.0, 2.0, 1, 290.0, 170.0, 0.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk1_working_parent(c.earnings, c.code, c.full_time_code, c.children);
    call.x(70, 1) = c.lone_parent_amount;
    EXPECT_NEAR(call.run(), c.earnings + c.top_up + c.credits, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 1), c.top_up, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 2), c.credits, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(call.out(2), 100.0) << c.what;
  }
}

TEST(Uk1WorkingAge, IntegratedBenefit) {
  TaxCall call = uk1_renter();
  call.x(81, 1) = 0.0;
  call.x(119, 1) = 1.0;
  call.x(120, 1) = 2020.0;
  EXPECT_NEAR(call.run(), 80.0 + 100.0, 1e-9);
  EXPECT_NEAR(benefit(call, 1), 180.0, 1e-9);
  EXPECT_NEAR(benefit(call, 4), 0.0, 1e-9);
  EXPECT_NEAR(call.out(3), 100.0, 1e-9);
}

TEST(Uk1Pensions, PensionAgeTopUpAndPensionCreditPass) {
  struct Case {
    const char* what;
    int age;
    double other_income;
    double second_guarantee;  // x(12,2)
    double net;
    double first_benefit;
    double childcare;
  };
  const Case cases[] = {
      // State pension 100: guarantee 150 less the income below the threshold 120.
      {"below the threshold", 70, 0.0, 0.0, 150.0, 50.0 + 100.0, 0.0},
      {"above the threshold", 70, 30.0, 0.0, 130.0 + 26.0, 26.0 + 100.0, 0.0},
      // Age 62, first cohort age 60: the pension-credit pass beats the top-up.
      {"pension credit better", 62, 0.0, 100.0, 100.0, 100.0, 0.0},
      {"working-age rules better", 62, 0.0, 60.0, 80.0, 80.0, 10.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk1_unit();
    call.age = c.age;
    call.in(107) = c.other_income;
    call.in(38) = 10.0;
    call.x(14, 3) = 100.0;
    call.x(19, 3) = 150.0;
    call.x(20, 3) = 120.0;
    call.x(24, 3) = 1.0;
    call.x(25, 3) = 0.4;
    call.x(69, 1) = 80.0;
    call.x(1, 2) = 1.0;
    call.x(76, 2) = 2020.0;
    call.x(77, 2) = 60.0;
    call.x(84, 2) = 999.0;
    call.x(12, 2) = c.second_guarantee;
    EXPECT_NEAR(call.run(), c.net, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 1), c.first_benefit, 1e-9) << c.what;
    EXPECT_NEAR(call.out(2), c.childcare, 1e-9) << c.what;
  }
}

TEST(Uk1Driver, HousingAdjustment) {
  struct Case {
    double mortgage_probability;
    double adjustment;
  };
  // An owner: 520 a year from the home, less the mortgage payment 4 when it has one.
  const Case cases[] = {{0.0, 10.0}, {1.0, 6.0}};
  for (const Case& c : cases) {
    TaxCall call = uk1_unit();
    call.in(32) = 1.0;
    call.in(31) = 520.0;
    call.in(33) = c.mortgage_probability;
    call.in(40) = 4.0;
    EXPECT_NEAR(call.run(), c.adjustment, 1e-9) << c.mortgage_probability;
  }
}

TEST(Uk1Properties, AdultAndChildMixturesAreLinear) {
  std::mt19937 rng(1);
  for (int unit = 0; unit < 40; ++unit) {
    TaxCall base = random_uk_unit(rng);
    base.P(15) = 1.0;
    struct Mix {
      int element;
      double value, low, high, low_weight;
    };
    const Mix mixes[] = {{19, 1.25, 1.0, 2.0, 0.75}, {20, 2.5, 2.0, 3.0, 0.5}};
    for (const Mix& m : mixes) {
      if (m.element == 20) base.age = 40;  // children mix in the working-age pass only
      TaxCall mixed = base, low = base, high = base;
      mixed.in(m.element) = m.value;
      low.in(m.element) = m.low;
      high.in(m.element) = m.high;
      mixed.run();
      low.run();
      high.run();
      for (int k = 1; k <= 20; ++k) {
        const double expected = m.low_weight * low.out(k) + (1.0 - m.low_weight) * high.out(k);
        EXPECT_NEAR(mixed.out(k), expected, 1e-8 * (1.0 + std::fabs(expected)))
            << "unit " << unit << ", element " << m.element << ", output " << k;
      }
    }
  }
}

}  // namespace

namespace {

TEST(Uk1Driver, CodesFromHalfToOnePointFiveSelectUk1) {
  for (double code : {0.5, 1.49}) {
    TaxCall call = uk1_unit();
    call.P(15) = code;
    call.x(69, 1) = 80.0;
    call.x(146, 1) = 80.0;  // a minimum payment only tax function 1 has
    call.x(147, 1) = 1.0;
    EXPECT_NEAR(call.run(), 80.0, 1e-9) << code;
  }
}

}  // namespace

namespace {

TEST(Uk1TakeUp, ZeroProbabilitiesGiveZeroBenefitsNotNaN) {
  for (double draw : {-1.0, 0.0, 0.3}) {
    TaxCall call = uk1_renter();
    call.P(175) = 0.0;
    call.in(35) = 0.0;
    call.in(34) = draw;
    const double net = call.run();
    EXPECT_NEAR(net, 0.0, 1e-12) << draw;
    for (int k = 1; k <= 7; ++k) EXPECT_NEAR(benefit(call, k), 0.0, 1e-12) << draw << " " << k;
  }
}

}  // namespace
