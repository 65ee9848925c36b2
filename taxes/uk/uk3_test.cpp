// UK tax function 3 on round-number parameters, computed by hand, through the
// exported function. The entry point's own steps are neutralised, so output 1
// is the regime's net income.

#include <cmath>
#include <random>

#include "tax_call.h"
#include "uk_fixtures.h"

namespace {

using taxes_testing::TaxCall;
using taxes_testing::uk3_tax_unit;
using taxes_testing::uk3_unit;
using taxes_testing::lone_parent_in_work;
using taxes_testing::random_uk_unit;

double benefit(const TaxCall& call, int k) { return call.out(4 + k); }
double tax_item(const TaxCall& call, int k) { return call.out(11 + k); }

TEST(Uk3IncomeTax, EachBandTaperedAllowanceAndInsurance) {
  struct Case {
    const char* what;
    double earnings;
    double contributions;
    double relief_floor;      // P21
    double deduct_from_ni;    // P23
    double rebate;            // input element 21 with a rebate of 0.02
    int band_element;
    double income_tax;
    double ni;
    double net;
  };
  const Case cases[] = {
      {"below the allowance", 50.0, 0.0, 0.0, 0.0, 0.0, 1, 0.0, 0.0, 50.0},
      {"basic band", 400.0, 0.0, 0.0, 0.0, 0.0, 2, 20.0, 30.0, 350.0},
      // Income at the limit is in the upper branch: withdrawn by 0.
      {"at the allowance limit", 1000.0, 0.0, 0.0, 0.0, 0.0, 3, 110.0, 90.0, 800.0},
      // Allowance 200 - 100; insurance 90 + 0.02 x 200.
      {"tapered allowance", 1200.0, 0.0, 0.0, 0.0, 0.0, 3, 170.0, 94.0, 936.0},
      {"allowance gone", 2000.0, 0.0, 0.0, 0.0, 0.0, 4, 450.0, 110.0, 1440.0},
      {"fourth band", 4000.0, 0.0, 0.0, 0.0, 0.0, 5, 1300.0, 150.0, 2550.0},
      // Income 1100: allowance 150, tax 140; marginal rate 0.2 x 1.5 = 0.3
      // lifted to the floor 0.4 on the contributions: 140 - 10.
      {"relief at the floor rate", 1200.0, 100.0, 0.4, 0.0, 0.0, 3, 130.0, 94.0, 876.0},
      // Earnings 150 less contributions 100 less the threshold: a base of -50
      // is no charge, not a negative one.
      {"insurance base floored", 150.0, 100.0, 0.0, 1.0, 0.0, 1, 0.0, 0.0, 50.0},
      // Above the upper limit the contributions come off the earnings as a
      // whole: 90 + 0.02 x (1050 - 100 - 1000) = 89; only the total is floored.
      {"contributions beyond the upper-band earnings", 1050.0, 100.0, 0.0, 1.0, 0.0, 3, 100.0,
       89.0, 761.0},
      {"rebated main rate", 400.0, 0.0, 0.0, 0.0, 1.0, 2, 20.0, 24.0, 356.0},
      // No taxable income and a relief floor: a negative tax is allowed.
      {"negative tax", 150.0, 100.0, 0.5, 1.0, 0.0, 1, -50.0, 0.0, 100.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk3_tax_unit();
    call.in(3) = c.earnings;
    call.in(11) = c.contributions;
    call.P(21) = c.relief_floor;
    call.P(23) = c.deduct_from_ni;
    call.in(21) = c.rebate;
    call.x(100, 1) = 0.02;
    EXPECT_NEAR(call.run(), c.net, 1e-9) << c.what;
    for (int k = 1; k <= 7; ++k) {
      EXPECT_NEAR(tax_item(call, k), k == c.band_element ? c.income_tax : 0.0, 1e-9)
          << c.what << ", element " << k;
    }
    EXPECT_NEAR(call.out(19), c.ni, 1e-9) << c.what;
  }
}

TEST(Uk3IncomeTax, RateShift) {
  struct Case {
    double allow_negative;  // P68
    double net;
  };
  // Shift -0.15: band 1 at -0.05 is 0 unless negative rates are allowed.
  const Case cases[] = {{0.0, 400.0 - 30.0}, {1.0, 400.0 - 30.0 + 10.0}};
  for (const Case& c : cases) {
    TaxCall call = uk3_tax_unit();
    call.in(3) = 400.0;
    call.P(67) = -0.15;
    call.P(68) = c.allow_negative;
    EXPECT_NEAR(call.run(), c.net, 1e-9) << c.allow_negative;
  }
}

TEST(Uk3IncomeTax, NegativeTaxWithoutEntitlementStops) {
  // Base 500 taxed 50; relief floor 0.9 against a marginal rate of 0.2 takes
  // 70 off: -20 with no entitlement to a negative tax.
  TaxCall call = uk3_tax_unit();
  call.in(3) = 800.0;
  call.in(11) = 100.0;
  call.P(21) = 0.9;
  call.x(17, 1) = 1.0e5;
  EXPECT_TAX_STOP(call.run(), "problem evaluating taxes\npress enter to exit");
}

TEST(Uk3Housing, CouncilTaxAndHousingBenefitWithTaper) {
  struct Case {
    const char* what;
    double other_income;
    double rent;
    double council_tax_net;  // component 4
    double housing_benefit;
  };
  // Threshold 10 + 100; eligible rent 120; tapers 0.65 and 0.1; council tax 20.
  const Case cases[] = {
      {"below the threshold", 100.0, 150.0, 0.0, 120.0},
      {"tapered", 210.0, 150.0, 10.0 - 20.0, 120.0 - 65.0},
      {"below the minimum awards", 310.0, 150.0, -20.0, 0.0},
      {"no rent, council tax benefit", 100.0, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk3_unit();
    call.in(107) = c.other_income;
    call.in(39) = c.rent;
    call.x(80, 1) = 120.0;
    call.x(81, 1) = 20.0;
    call.x(45, 1) = 100.0;
    call.x(52, 1) = 10.0;
    call.x(55, 1) = 20.0;
    call.x(51, 1) = 1.0;
    call.x(56, 1) = 0.65;
    call.x(57, 1) = 0.1;
    call.x(60, 1) = call.x(61, 1) = 0.5;
    call.x(69, 1) = 80.0;
    const double net = call.run();
    EXPECT_NEAR(benefit(call, 4), c.council_tax_net, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 5), c.housing_benefit, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 1), 0.0, 1e-9) << c.what;
    EXPECT_NEAR(net, c.other_income + c.council_tax_net + c.housing_benefit, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(call.out(3), c.rent) << c.what;
  }
}

TEST(Uk3IncomeSupport, PensionRules) {
  struct Case {
    const char* what;
    int age;
    double other_income;
    double net;
  };
  // State pension 100; guarantee 150 with threshold 120; withdrawal 1 below
  // it and 0.4 above; age payment 10 a week below 80, 20 from 80.
  const Case cases[] = {
      {"at the pension age", 65, 0.0, 100.0 + 50.0 + 10.0},
      {"below the threshold", 70, 0.0, 100.0 + 50.0 + 10.0},
      {"above the threshold", 70, 30.0, 130.0 + (150.0 - 120.0 - 4.0) + 10.0},
      {"at 80", 80, 0.0, 100.0 + 50.0 + 20.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk3_unit();
    call.age = c.age;
    call.in(107) = c.other_income;
    call.x(14, 3) = 100.0;
    call.x(19, 3) = 150.0;
    call.x(20, 3) = 120.0;
    call.x(24, 3) = 1.0;
    call.x(25, 3) = 0.4;
    call.x(51, 3) = 520.0;
    call.x(52, 3) = 1040.0;
    EXPECT_NEAR(call.run(), c.net, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 1), c.net - c.other_income, 1e-9) << c.what;
  }
}

TEST(Uk3Disability, CarersAllowanceAndItsPremium) {
  struct Case {
    const char* what;
    double earnings;
    double full_allowance;
    double allowance;
  };
  const Case cases[] = {
      {"at the lower limit", 100.0, 60.0, 60.0},
      {"tapered", 150.0, 60.0, 35.0},
      {"at the upper limit", 200.0, 60.0, 0.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk3_unit();
    call.in(1) = 1.0;
    call.in(3) = c.earnings;
    call.in(83) = 1.0;
    call.x(191, 1) = c.full_allowance;
    call.x(192, 1) = 100.0;
    call.x(193, 1) = 0.5;
    call.x(194, 1) = 200.0;
    EXPECT_NEAR(call.run(), c.earnings + c.allowance, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 7), c.allowance, 1e-9) << c.what;
  }
  struct PremiumCase {
    const char* what;
    double full_allowance;
    double income_support;
  };
  // A couple with a carer earning 50: income support 150 + premium - 50 beats
  // the allowance; a reform with no allowance has no premium, not a NaN.
  const PremiumCase premiums[] = {{"premium", 60.0, 150.0 + 30.0 - 50.0},
                                  {"no allowance", 0.0, 150.0 - 50.0}};
  for (const PremiumCase& c : premiums) {
    TaxCall call = uk3_unit();
    call.in(19) = 2.0;
    call.in(4) = 50.0;
    call.in(84) = 1.0;
    call.x(191, 1) = c.full_allowance;
    call.x(192, 1) = 100.0;
    call.x(194, 1) = 200.0;
    call.x(196, 1) = 30.0;
    call.x(71, 1) = 150.0;
    EXPECT_NEAR(call.run(), 50.0 + c.income_support, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 1), c.income_support, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 7), 0.0, 1e-9) << c.what;
  }
}

TEST(Uk3Disability, LivingAllowanceByHealthState) {
  struct Case {
    const char* what;
    int state;
    double second_care_threshold;  // x(157,1)
    double weight;                 // the weights of column 2
    double allowance;
  };
  // Care 20 from state 3, 50 from 6, 80 from 9; mobility 10 from 5, 40 from 8.
  const Case cases[] = {
      {"no level", 2, 3.0, 1.0, 0.0},
      {"lowest care", 4, 3.0, 1.0, 20.0},
      {"care and mobility", 6, 3.0, 1.0, 60.0},
      {"top levels", 9, 3.0, 1.0, 120.0},
      {"above the top threshold", 10, 3.0, 1.0, 120.0},
      // Two care levels at state 6: (1 x 30 + 3 x 60) / 4.
      {"shared threshold", 6, 6.0, 0.0, 52.5},
      {"weights all zero", 6, 6.0, -1.0, 0.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk3_unit();
    call.in(87) = 0.0;
    call.in(86 + c.state) = 1.0;
    call.in(86) = -999.0;  // the health cost is the allowance
    call.x(156, 1) = 20.0;
    call.x(157, 1) = c.second_care_threshold;
    call.x(158, 1) = 50.0;
    call.x(159, 1) = 6.0;
    call.x(160, 1) = 80.0;
    call.x(161, 1) = 9.0;
    call.x(163, 1) = 10.0;
    call.x(164, 1) = 5.0;
    call.x(165, 1) = 40.0;
    call.x(166, 1) = 8.0;
    for (int r = 142; r <= 155; ++r) call.x(r, 2) = c.weight < 0.0 ? 0.0 : 1.0;
    if (c.weight == 0.0) call.x(149, 2) = 3.0;  // w(2, 1)
    EXPECT_NEAR(call.run(), c.allowance, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 6), c.allowance, 1e-9) << c.what;
    EXPECT_NEAR(call.out(4), c.allowance, 1e-9) << c.what;
  }
}

TEST(Uk3TaxCredits, WorkingAndChildTaxCreditAndChildBenefit) {
  struct Case {
    const char* what;
    double earnings;
    double minimum_award;
    double credits;
  };
  // Maximum working credit 0.7 x 100 + 40 + 20 + 10 = 140, child credit
  // 2 x 50 + 10 = 110, taper 40% above 100.
  const Case cases[] = {
      {"both credits", 300.0, 0.5, 140.0 - 80.0 + 110.0},
      {"working credit tapered away", 600.0, 0.5, 110.0 + 140.0 - 200.0},
      {"below the minimum award", 600.0, 60.0, 0.0},
      {"at the minimum award", 600.0, 50.0, 50.0},
  };
  for (const Case& c : cases) {
    TaxCall call = lone_parent_in_work(c.earnings);
    call.x(33, 1) = c.minimum_award;
    EXPECT_NEAR(call.run(), c.earnings + c.credits + 35.0, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 2), c.credits, 1e-9) << c.what;
    EXPECT_NEAR(benefit(call, 3), 35.0, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(call.out(2), 100.0) << c.what;
  }
}

TEST(Uk3TaxCredits, TopUpReplacesIncomeReplacementCreditsAndHousingBenefit) {
  TaxCall call = uk3_unit();
  call.in(39) = 100.0;
  call.x(80, 1) = 120.0;
  call.x(69, 1) = 80.0;
  call.x(119, 1) = 1.0;
  call.x(120, 1) = 2020.0;
  EXPECT_NEAR(call.run(), 80.0 + 100.0, 1e-9);
  EXPECT_NEAR(benefit(call, 1), 180.0, 1e-9);
  EXPECT_NEAR(benefit(call, 5), 0.0, 1e-9);
  call.x(120, 1) = 2021.0;  // not yet: income support and housing benefit
  EXPECT_NEAR(call.run(), 80.0 + 100.0, 1e-9);
  EXPECT_NEAR(benefit(call, 1), 80.0, 1e-9);
  EXPECT_NEAR(benefit(call, 5), 100.0, 1e-9);
}

TEST(Uk3Driver, ExpectedTakeUpAndSecondDraw) {
  // No draw: benefits times the take-up probability 0.5, housing benefit
  // times 0.5 x 0.25 in the rent state, which has weight 0.25.
  TaxCall call = uk3_unit();
  call.P(175) = 0.5;
  call.in(35) = 0.25;
  call.in(39) = 100.0;
  call.x(80, 1) = 120.0;
  call.x(69, 1) = 80.0;
  call.run();
  EXPECT_NEAR(benefit(call, 1), 0.5 * 80.0, 1e-9);
  EXPECT_NEAR(benefit(call, 5), 0.25 * (0.25 * 0.5 * 100.0), 1e-9);
  EXPECT_NEAR(call.out(3), 0.25 * 100.0, 1e-9);
}

TEST(Uk3Driver, DrawnTakeUp) {
  struct Case {
    double draw;
    double rent_probability;
    double income_support;
    double housing_benefit;
  };
  // Probability 0.5: a draw of 0.4 takes up and leaves 0.8 for the second
  // draw (rent when it is below the rent probability); 0.6 does not take up.
  const Case cases[] = {{0.4, 0.9, 80.0, 100.0}, {0.6, 0.9, 0.0, 0.0}, {0.48, 0.95, 80.0, 0.0}};
  for (const Case& c : cases) {
    TaxCall call = uk3_unit();
    call.P(175) = 0.5;
    call.in(34) = c.draw;
    call.in(35) = c.rent_probability;
    call.in(39) = 100.0;
    call.x(80, 1) = 120.0;
    call.x(69, 1) = 80.0;
    call.run();
    EXPECT_NEAR(benefit(call, 1), c.income_support, 1e-9) << c.draw;
    EXPECT_NEAR(benefit(call, 5), c.housing_benefit, 1e-9) << c.draw;
  }
}

// An ownership probability that is not a number would give weights that do
// not sum to one: it is refused on entry.
TEST(Uk3Driver, OwnershipProbabilityThatIsNotANumberStops) {
  TaxCall call = uk3_unit();
  call.in(32) = std::nan("");
  EXPECT_TAX_STOP(call.run(),
                  "tax routine received a probability of home ownership in input element 32 of "
                  "nan\nexpected a number from 0 to 1\npress enter to exit");
}

TEST(Uk3Driver, CodesBetweenTwoAndFourPointFiveSelectUk3And4) {
  for (double code : {2.5, 3.49}) {
    TaxCall call = uk3_unit();
    call.P(15) = code;
    call.x(69, 1) = 80.0;
    EXPECT_NEAR(call.run(), 80.0, 1e-9) << code;
  }
}

TEST(Uk3Properties, AdultMixtureIsLinear) {
  std::mt19937 rng(17);
  for (int unit = 0; unit < 40; ++unit) {
    TaxCall mixed = random_uk_unit(rng);
    TaxCall single = mixed;
    TaxCall couple = mixed;
    mixed.in(19) = 1.25;
    single.in(19) = 1.0;
    couple.in(19) = 2.0;
    mixed.run();
    single.run();
    couple.run();
    for (int k = 1; k <= 20; ++k) {
      const double expected = 0.75 * single.out(k) + 0.25 * couple.out(k);
      EXPECT_NEAR(mixed.out(k), expected, 1e-8 * (1.0 + std::fabs(expected)))
          << "unit " << unit << ", output " << k;
    }
  }
}

}  // namespace

namespace {

TEST(Uk3Driver, SecondRulesAndTheBetterOffComparison) {
  struct Case {
    const char* what;
    int age;
    double employment;
    double second_rules_support;  // x(12,2)
    double net;
    double childcare;  // counted in the first pass only
  };
  const Case cases[] = {
      {"second rules better", 62, 0.0, 100.0, 100.0, 0.0},
      {"first rules better", 62, 0.0, 60.0, 80.0, 10.0},
      {"equal: second rules stand", 62, 0.0, 80.0, 80.0, 0.0},
      {"below the qualifying age", 59, 0.0, 100.0, 80.0, 10.0},
      {"in work: no second pass", 62, 1.0, 100.0, 80.0, 10.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk3_unit();
    call.age = c.age;
    call.in(1) = c.employment;
    call.in(22) = 2.0;
    call.in(38) = 10.0;
    call.x(69, 1) = 80.0;
    call.x(1, 2) = 1.0;      // first qualifying age: 60 in the year 2020
    call.x(76, 2) = 2020.0;
    call.x(77, 2) = 60.0;
    call.x(84, 2) = 999.0;
    call.x(12, 2) = c.second_rules_support;
    EXPECT_NEAR(call.run(), c.net, 1e-9) << c.what;
    EXPECT_NEAR(call.out(2), c.childcare, 1e-9) << c.what;
  }
}

TEST(Uk3IncomeSupport, WorkingAgeChildAmountsAndTheChoiceWithEsa) {
  struct Case {
    const char* what;
    double children;
    bool listed;     // children described through elements 42 and 47
    int health;
    double esa_personal;  // x(143,1)
    double award;
  };
  const Case cases[] = {
      {"children by count", 2.0, false, 1, 70.0, 100.0 + 2 * 30.0},
      {"children by age", 2.0, true, 1, 70.0, 100.0 + 20.0 + 30.0},
      {"allowance above income support", 0.0, false, 6, 70.0, 70.0 + 25.0},
      {"allowance only 0.01 above", 0.0, false, 6, 55.01, 80.0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk3_unit();
    call.in(20) = c.children;
    if (c.listed) call.in(42) = call.in(47) = 1.0;
    call.in(87) = 0.0;
    call.in(86 + c.health) = 1.0;
    call.x(69, 1) = 80.0;
    call.x(70, 1) = 100.0;
    call.x(74, 1) = 20.0;
    call.x(75, 1) = 25.0;
    call.x(76, 1) = 30.0;
    call.x(143, 1) = c.esa_personal;
    call.x(146, 1) = 25.0;
    call.x(147, 1) = 5.0;
    call.x(149, 1) = 8.0;
    call.run();
    EXPECT_NEAR(benefit(call, 1), c.award, 1e-9) << c.what;
  }
}

}  // namespace

namespace {

TEST(Uk3IncomeSupport, SecondRulesFromTheSecondQualifyingAgeUseThePensionRules) {
  struct Case {
    const char* what;
    double withdrawal;  // x(24,3)
    double net;
  };
  // Guarantee 150 and other income 50: the guarantee is used up at 150 / rate,
  // so only 150 - 50 is paid; a reform with no withdrawal pays it in full.
  const Case cases[] = {{"withdrawn", 1.0, 50.0 + 100.0}, {"no withdrawal", 0.0, 50.0 + 150.0}};
  for (const Case& c : cases) {
    TaxCall call = uk3_unit();
    call.age = 62;
    call.in(107) = 50.0;
    call.x(69, 1) = 80.0;
    call.x(19, 3) = 150.0;
    call.x(24, 3) = c.withdrawal;
    call.x(2, 2) = 1.0;  // second qualifying age: 60 in the year 2020
    call.x(105, 2) = 9999.0;
    call.x(96, 2) = 2020.0;
    call.x(97, 2) = 60.0;
    call.x(104, 2) = 999.0;
    EXPECT_NEAR(call.run(), c.net, 1e-9) << c.what;
  }
}

}  // namespace
