// UK tax function 2 through TAX_VARS: hand-computed cases of its income tax,
// National Insurance, benefits, mixtures, take-up and passes on an otherwise
// empty schedule table. Output positions as TAX_VARS writes them: 1 net,
// 2 cost 1, 3 cost 3, 4 cost 2, 5-11 benefits 1-7, 12-18 income tax by band
// element, 19 National Insurance, 20 earnings deduction.

#include <string>

#include "uk_test_unit.h"

namespace {

using taxes_testing::TaxCall;

TaxCall uk2_unit() { return taxes_testing::uk_unit(2.0); }

// Each row isolates one rule. Taxable income is earnings less `within`, so 310 with 10 within is
// taxed as 300: 40 of band tax, less (0.3 - 0.2) * 10 = 1 for the relief floor, or plus (0.2 -
// 0.1) * 10 = 1 for the ceiling. The National Insurance rows set the allowance out of reach so
// that income tax is 0.
TEST(Uk2IncomeTax, AbsoluteBandLimitsReliefAndNationalInsurance) {
  struct Case {
    const char* what;
    double earnings, within, allowance, p21, p22, rebate_switch, p23;
    int element;  // output position of the income tax
    double tax, ni;
  };
  // Larger than any earnings in the table, so a limit set to it is not reached.
  const double kNever = 1.0e6;
  const Case cases[] = {
      {"below the allowance", 50, 0, 100, 0, 1, 0, 0, 12, 0, 0},
      {"band 1 from the allowance", 300, 0, 100, 0, 1, 0, 0, 13, 40, 0},
      {"exactly at the first limit: band 2", 500, 0, 100, 0, 1, 0, 0, 14, 80, 0},
      {"band 3", 1200, 0, 100, 0, 1, 0, 0, 15, 370, 0},
      {"relief below the allowance", 60, 10, 100, 0.3, 1, 0, 0, 12, -3, 0},
      {"relief above the band rate", 310, 10, 100, 0.3, 1, 0, 0, 13, 39, 0},
      {"charge below the band rate", 310, 10, 100, 0, 0.1, 0, 0, 13, 41, 0},
      {"NI below the upper limit", 500, 0, kNever, 0, 1, 0, 0, 12, 0, 48},
      {"NI rebated below the upper limit", 500, 0, kNever, 0, 1, 1, 0, 12, 0, 41.6},
      {"NI rebated above the upper limit", 1000, 0, kNever, 0, 1, 1, 0, 12, 0, 76.8},
      {"NI base lowered by contributions", 1000, 50, kNever, 0, 1, 0, 1, 12, 0, 87},
      {"NI below the lower limit", 99, 0, kNever, 0, 1, 0, 0, 12, 0, 0},
  };
  for (const Case& c : cases) {
    TaxCall call = uk2_unit();
    call.in(1) = 1.0;
    call.in(3) = c.earnings;
    call.in(11) = c.within;
    call.in(21) = c.rebate_switch;
    call.x(6, 1) = c.allowance;
    call.x(9, 1) = 500, call.x(10, 1) = 1000;
    call.x(11, 1) = 0.2, call.x(12, 1) = 0.4, call.x(13, 1) = 0.45;
    // The income tax rows get an unreachable lower limit to keep National Insurance at 0. The row
    // with earnings 99 also expects 0, but has to get it from the real limit of 100, hence the
    // extra test.
    call.x(17, 1) = c.ni > 0 || c.earnings == 99 ? 100 : kNever;
    call.x(18, 1) = 800;
    // Earnings 1000 pay 700 * 0.12 + 200 * 0.02 = 88; the rebate takes off 700 * 0.016 = 11.2,
    // leaving 76.8. With 50 of contributions deducted the base is 950, and 84 + 3 = 87 is due.
    call.x(19, 1) = 0.12, call.x(20, 1) = 0.02, call.x(100, 1) = 0.016;
    call.P(21) = c.p21;
    call.P(22) = c.p22;
    call.P(23) = c.p23;
    const double net = call.run();
    // Looks at all seven tax elements, so tax booked to a wrong band fails even when the total is
    // right.
    for (int k = 12; k <= 18; ++k) {
      EXPECT_NEAR(call.out(k), k == c.element ? c.tax : 0.0, 1e-9) << c.what << ", output " << k;
    }
    EXPECT_NEAR(call.out(19), c.ni, 1e-9) << c.what;
    EXPECT_NEAR(net, c.earnings - c.within - c.tax - c.ni, 1e-9) << c.what;
  }
}

// Fractional counts stand for a weighted mix of whole ones: 1.5 adults is half single, half
// couple, and 1.25 children is one child at 0.75 and two at 0.25. Amounts are worked out per whole
// case and then averaged, which gives 0.5 * 112.5 + 0.5 * 172.5 = 142.5 of income support.
TEST(Uk2Mixtures, AdultAndChildCasesWeighted) {
  TaxCall call = uk2_unit();
  call.in(19) = 1.5;
  call.in(20) = 1.25;
  call.x(70, 1) = 100, call.x(71, 1) = 160, call.x(75, 1) = 10;  // income support
  call.x(64, 1) = 20, call.x(65, 1) = 10;                         // child benefit
  call.run();
  EXPECT_DOUBLE_EQ(call.out(5), 0.5 * (0.75 * 110 + 0.25 * 120) + 0.5 * (0.75 * 170 + 0.25 * 180));
  EXPECT_DOUBLE_EQ(call.out(7), 0.75 * 20 + 0.25 * 30);
  for (int k : {4, 8, 10, 11}) EXPECT_EQ(call.out(k), 0.0) << "output " << k;
}

// One draw serves two decisions. A draw of 0.3 under 0.5 is rescaled to 0.3 / 0.5 = 0.6 for the
// second; a draw of 0.7 becomes (0.7 - 0.5) / 0.5 = 0.4. A negative draw decides nothing and the
// probabilities multiply the amounts instead, giving 50 and 28.
TEST(Uk2TakeUp, DrawsAndProbabilities) {
  struct Case {
    const char* what;
    double draw, second;
    double support, housing;
  };
  // G = 0.5; support 100; housing benefit 70 and council tax 10 fully covered.
  const Case cases[] = {
      {"0.3 below 0.5: taken up, draw 0.6 below 0.8: taken up", 0.3, 0.8, 100, 70},
      {"taken up, draw 0.6 not below 0.5: housing not taken up", 0.3, 0.5, 100, 0},
      {"0.7 not below 0.5: neither (draw 0.4 not below 0.3)", 0.7, 0.3, 0, 0},
      {"no draw: the probabilities as factors", -1, 0.8, 50, 70 * 0.8 * 0.5},
  };
  for (const Case& c : cases) {
    TaxCall call = uk2_unit();
    call.P(175) = 0.5;
    call.in(34) = c.draw;
    call.in(35) = c.second;
    call.x(69, 1) = 100;
    call.x(45, 1) = 1000;
    call.x(80, 1) = 70, call.x(81, 1) = 10;
    call.run();
    EXPECT_NEAR(call.out(5), c.support, 1e-9) << c.what;
    EXPECT_NEAR(call.out(9), c.housing, 1e-9) << c.what;
  }
}

// Income 120 is 20 above the applicable amount, so housing benefit falls by 0.5 * 20 to 60 and
// council tax benefit by 0.2 * 20 to 6, and the council tax of 10 comes off. A minimum of 65
// removes the 60 but leaves the 6.
TEST(Uk2Housing, TaperMinimumsOwnershipAndHousingCost) {
  struct Case {
    const char* what;
    double income, owner, mortgage, minimum;
    double benefit5, cost3, net_extra;
  };
  // Maximum housing benefit 70, council tax 10, applicable amount 100.
  const Case cases[] = {
      {"below the applicable amount", 90, 0, 0, 0, 70, 70, 0},
      {"tapered", 120, 0, 0, 0, 60 + 6 - 10, 70, 0},
      {"below both lower minimum tests", 120, 0, 0, 65, 6 - 10, 70, 0},
      // An owner gets no housing benefit and nets the return on the home,
      // 520 / 52, less the mortgage 5; the housing cost counts the maximum
      // housing benefit for renters and for owners with a mortgage.
      {"owner without a mortgage", 120, 1, 0, 0, 6 - 10, 0, 10},
      {"owner with a mortgage", 120, 1, 1, 0, 6 - 10, 70, 5},
  };
  for (const Case& c : cases) {
    TaxCall call = uk2_unit();
    call.in(35) = 1;
    call.in(3) = c.income;
    call.in(32) = c.owner;
    call.in(33) = c.mortgage;
    call.in(31) = 520;
    call.in(40) = 5;
    call.x(45, 1) = 100;
    call.x(80, 1) = 70, call.x(81, 1) = 10;
    call.x(56, 1) = 0.5, call.x(57, 1) = 0.2;
    call.x(154, 1) = c.minimum, call.x(155, 1) = 1;
    const double net = call.run();
    EXPECT_NEAR(call.out(9), c.benefit5, 1e-9) << c.what;
    EXPECT_NEAR(call.out(3), c.cost3, 1e-9) << c.what;
    // For the owners this gives 120 - 4 + 10 = 126 without a mortgage and 121 with one.
    EXPECT_NEAR(net, c.income + c.benefit5 + c.net_extra, 1e-9) << c.what;
    for (int k : {4, 8, 10, 11}) EXPECT_EQ(call.out(k), 0.0) << c.what << ", output " << k;
  }
}

// Employment is 1 for full time, 2 for part time and 0 for no work. Earnings reduce support one
// for one, so 100 - 80 leaves 20, and the credits themselves do not reduce it. At earnings of 120
// the credit of 35 loses 0.5 * 20 and support is gone.
TEST(Uk2TaxCredits, WorkingTaxCreditAgainstIncomeSupport) {
  struct Case {
    const char* what;
    double employment, earnings, children;
    double support, credits;
  };
  // Income support of a single adult 100; working tax credit 30 + 10 with
  // children + 5 full time, tapered at 0.5 above 100; child credit 20 + 15 each.
  const Case cases[] = {
      {"full time, no children", 1, 80, 0, 20, 35},
      {"full time tapered", 1, 120, 0, 0, 25},
      {"part time with two children", 2, 80, 2, 20 + 20, 40 + 50},
      {"not working with a child: child credit only", 0, 0, 1, 100 + 10, 35},
  };
  for (const Case& c : cases) {
    TaxCall call = uk2_unit();
    call.in(1) = c.employment;
    call.in(3) = c.earnings;
    call.in(20) = c.children;
    call.x(69, 1) = 100, call.x(70, 1) = 100, call.x(75, 1) = 10;
    call.x(23, 1) = 30, call.x(24, 1) = 10, call.x(25, 1) = 5;
    call.x(29, 1) = 100, call.x(30, 1) = 0.5, call.x(31, 1) = 1e6;
    // Two children give 20 + 2 * 15 = 50, paid beside the working credit of 30 + 10 = 40.
    call.x(36, 1) = 20, call.x(38, 1) = 15;
    call.x(39, 1) = 150, call.x(40, 1) = 0.5, call.x(41, 1) = 1e6;
    call.run();
    EXPECT_NEAR(call.out(5), c.support, 1e-9) << c.what;
    EXPECT_NEAR(call.out(6), c.credits, 1e-9) << c.what;
  }
}

// The comparison is on net income: the working-age pass gives 80 + 20 = 100, so a second amount of
// 100 ties and stands, while 99 loses.
TEST(Uk2Passes, SecondPassStandsUnlessTheWorkingAgePassLeavesMore) {
  struct Case {
    const char* what;
    double employment, second_amount;
    double support, child_benefit, cost1;
  };
  // A couple with a child: working-age income support 80 and child benefit 20.
  const Case cases[] = {
      {"a tie keeps the second pass", 0, 100, 100, 0, 0},
      {"second pass worse: working-age results restored", 0, 99, 80, 20, 10},
      {"second pass better", 0, 130, 130, 0, 0},
      {"someone in work: no second pass", 1, 130, 80, 20, 10},
  };
  for (const Case& c : cases) {
    TaxCall call = taxes_testing::uk_unit_past_second_pass_age(2.0);
    call.in(19) = 2;
    call.in(20) = 1;
    call.in(1) = c.employment;
    // The cost is counted in the working-age pass alone, so output 2 also shows which pass was
    // kept.
    call.in(38) = 10;
    call.x(71, 1) = 80;
    call.x(64, 1) = 20;
    call.x(13, 2) = c.second_amount;
    call.run();
    EXPECT_DOUBLE_EQ(call.out(5), c.support) << c.what;
    EXPECT_DOUBLE_EQ(call.out(7), c.child_benefit) << c.what;
    EXPECT_DOUBLE_EQ(call.out(2), c.cost1) << c.what;
  }
}

// The pension of 150 is taxed together with earnings of 200 against the pension-age allowance in
// column 3, so tax is 0.2 * 250 = 50. Output 5 shows the pension, yet net income counts it once.
TEST(Uk2Passes, PensionAgeStatePensionWithoutNationalInsurance) {
  TaxCall call = uk2_unit();
  call.age = 70;
  call.in(3) = 200;
  // Earnings of 200 are above this lower limit, so the 0 expected in output 19 comes from the
  // pension-age rules and not from low earnings.
  call.x(17, 1) = 100, call.x(19, 1) = 0.1;
  call.x(6, 3) = 100;
  call.x(11, 1) = 0.2;
  call.x(14, 3) = 150;
  const double net = call.run();
  EXPECT_DOUBLE_EQ(call.out(5), 150);
  EXPECT_DOUBLE_EQ(call.out(13), 0.2 * (350 - 100));
  EXPECT_EQ(call.out(19), 0.0);
  EXPECT_DOUBLE_EQ(net, 350 - 50);
}

// Income 100 leaves 200 - 100 = 100. Income 200 first takes the credit down to 50 at the
// threshold, then by 0.4 * 50 = 20 to 30.
TEST(Uk2Passes, PensionCreditAboveAndBelowItsThreshold) {
  struct Case {
    const char* what;
    double earnings, credit;
  };
  // Guarantee 200 withdrawn at 1 up to the threshold 150, then at 0.4.
  const Case cases[] = {
      {"income below the threshold", 100, 100},
      {"income above it", 200, 200 - 150 - 0.4 * 50},
  };
  for (const Case& c : cases) {
    TaxCall call = uk2_unit();
    call.age = 70;
    call.in(3) = c.earnings;
    call.x(19, 3) = 200, call.x(20, 3) = 150;
    call.x(24, 3) = 1, call.x(25, 3) = 0.4;
    call.run();
    EXPECT_NEAR(call.out(5), c.credit, 1e-9) << c.what;
  }
}

// Element 23 is 5 and its factor 1.2, so 6 is expected; uprating twice would give 7.2 and leaving
// it out 5.
TEST(Uk2Final, ResidualIsUpratedInTheBlockBeforeTheEntryAddsIt) {
  TaxCall call = uk2_unit();
  call.in(23) = 5;
  call.in(111) = 1.2;
  call.P(14) = -1;
  EXPECT_DOUBLE_EQ(call.run(), 6.0);
  EXPECT_EQ(call.out(4), 0.0);
}

}  // namespace
