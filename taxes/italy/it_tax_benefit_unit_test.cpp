// The Italian routine on round-number parameters, computed by hand, with the
// entry point's own steps neutralised so output 1 is the routine's net income.

#include <cmath>

#include "tax_call.h"

namespace {

using taxes_testing::TaxCall;

TaxCall italian_unit() {
  TaxCall call;
  call.P(8) = 4.0;
  call.P(14) = 1.0e9;
  call.P(47) = call.P(52) = call.P(57) = 1.0;
  call.P(22) = 1.0;  // no relief adjustment below a marginal rate of 1
  call.in(109) = 1.0;
  call.in(111) = 1.0;
  call.in(19) = 1.0;
  call.in(24) = 65.0;
  auto r = [&call](int n) -> double& { return call.x(n, 1); };
  r(6) = 1.0;  // income tax
  // Brackets up to 100, 200, 300, 400 a week at 10% ... 50%.
  for (int k = 1; k <= 4; ++k) r(7 + k) = 100.0 * k;
  for (int k = 1; k <= 5; ++k) r(12 + k) = 0.1 * k;
  r(20) = 0.2;  // flat tax on interest
  return call;
}

double tax_item(const TaxCall& call, int k) { return call.out(11 + k); }

TEST(ItalianRoutine, SingleEarnerInEachBracket) {
  struct Case {
    const char* what;
    double earnings;
    double interest;
    double net;
    int tax_element;
    double tax;
  };
  const Case cases[] = {
      {"no base", 0.0, 0.0, 0.0, 1, 0.0},
      {"first bracket", 50.0, 0.0, 45.0, 2, 5.0},
      {"top of the first bracket", 100.0, 0.0, 90.0, 2, 10.0},
      {"third bracket", 250.0, 0.0, 205.0, 4, 45.0},
      {"fifth bracket", 500.0, 0.0, 350.0, 6, 150.0},
      // Interest taxed at the flat rate only, in the element of the bracket.
      {"interest", 250.0, 100.0, 285.0, 4, 65.0},
      // Debt interest is neither taxed nor added.
      {"debt interest", 250.0, -100.0, 205.0, 4, 45.0},
  };
  for (const Case& c : cases) {
    TaxCall call = italian_unit();
    call.in(3) = c.earnings;
    call.in(7) = c.interest;
    EXPECT_DOUBLE_EQ(call.run(), c.net) << c.what;
    for (int k = 1; k <= 8; ++k) {
      EXPECT_DOUBLE_EQ(tax_item(call, k), k == c.tax_element ? c.tax : 0.0) << c.what << " " << k;
    }
    for (int k = 2; k <= 11; ++k) EXPECT_EQ(call.out(k), 0.0) << c.what << ", output " << k;
  }
}

TEST(ItalianRoutine, EachContributionLeavesNetIncomeOnce) {
  // Earnings 250, relieved contributions 50 and 20 above the relief limits.
  struct Case {
    const char* what;
    double tax_switch;
    double net;
  };
  const Case cases[] = {
      // Base 200: tax 30; net 250 - 30 - 50 - 20.
      {"income tax on", 1.9, 150.0},
      // No tax: net 250 - 50 - 20 (not 250 - 2 x 50).
      {"income tax off", 0.99, 180.0},
  };
  for (const Case& c : cases) {
    TaxCall call = italian_unit();
    call.x(6, 1) = c.tax_switch;
    call.in(3) = 250.0;
    call.in(11) = 50.0;
    call.in(13) = 20.0;
    EXPECT_DOUBLE_EQ(call.run(), c.net) << c.what;
  }
}

TaxCall couple_with_two_children() {
  TaxCall call = italian_unit();
  call.in(19) = 2.0;
  call.in(20) = 2.0;
  call.in(41) = 1.0;  // a child aged 0
  call.in(45) = 1.0;  // a child aged 4
  call.in(3) = 250.0;
  call.in(4) = 50.0;
  call.in(38) = 40.0;  // childcare
  auto r = [&call](int n) -> double& { return call.x(n, 1); };
  r(86) = 1.0;  // family allowance for couples: 30, 50, 20 a child; threshold 200
  r(88) = 30.0;
  r(89) = 50.0;
  r(90) = 20.0;
  r(91) = 200.0;
  r(92) = 0.1;
  r(93) = 0.2;
  r(94) = 0.3;
  r(22) = 1.0;  // child credit
  r(23) = 2.0;  // young up to age 2
  r(24) = 10.0;
  r(25) = 5.0;
  r(26) = 2.0;
  r(27) = 1.0;
  r(29) = 100.0;
  r(30) = 50.0;
  return call;
}

TEST(ItalianRoutine, CoupleWithChildren) {
  // Allowance 50 - 0.2 x (300 - 200) = 30. Child credit with K = 200: the
  // first adult's base 250 leaves D < 0, so none; the second's D = 150 gives
  // (10 x 150 + 5 x 150) / 200 / 2 = 5.625, more than its tax of 5.
  TaxCall call = couple_with_two_children();
  EXPECT_DOUBLE_EQ(call.run(), 205.0 + 50.0 + 30.0);
  EXPECT_DOUBLE_EQ(call.out(2), 40.0);
  EXPECT_DOUBLE_EQ(call.out(5), 30.0);
  EXPECT_DOUBLE_EQ(tax_item(call, 4), 45.0);
  EXPECT_DOUBLE_EQ(tax_item(call, 2), 0.0);
}

TEST(ItalianRoutine, PensionerSupplementAndSocialAllowance) {
  struct Case {
    const char* what;
    int age;
    double net;
    double benefits;
  };
  // Pension 100, tax 10. Supplement: counted part min(100 x 0.5, 0.5 x 50) =
  // 25, min(50, 200 - 75) = 50. Social allowance min(40, 180 - (100 + 50)) = 30.
  const Case cases[] = {
      {"above the age limit", 70, 90.0 + 80.0, 80.0},
      // At the age limit no supplement; allowance min(40, 180 - 100).
      {"at the age limit", 65, 90.0 + 40.0, 40.0},
  };
  for (const Case& c : cases) {
    TaxCall call = italian_unit();
    call.age = c.age;
    call.in(15) = 100.0;
    auto r = [&call](int n) -> double& { return call.x(n, 1); };
    r(105) = 1.0;
    r(106) = 50.0;
    r(107) = 200.0;
    r(109) = 0.5;
    r(111) = 1.0;
    r(112) = 60.0;
    r(113) = 40.0;
    r(114) = 180.0;
    EXPECT_DOUBLE_EQ(call.run(), c.net) << c.what;
    EXPECT_DOUBLE_EQ(call.out(5), c.benefits) << c.what;
  }
}

TEST(ItalianRoutine, MinimumIncome) {
  struct Case {
    const char* what;
    double earnings;
    double wealth;
    double net;
  };
  const Case cases[] = {
      {"no income", 0.0, 0.0, 250.0},
      {"topped up", 100.0, 0.0, 250.0},
      {"income above the guarantee", 400.0, 0.0, 400.0 - 100.0},
      {"wealth above the guarantee", 0.0, 52.0 * 300.0, 0.0},
  };
  for (const Case& c : cases) {
    TaxCall call = italian_unit();
    call.x(124, 1) = 1.0;
    call.x(126, 1) = 250.0;
    call.in(3) = c.earnings;
    call.in(5) = c.wealth;
    EXPECT_DOUBLE_EQ(call.run(), c.net) << c.what;
  }
}

TEST(ItalianRoutine, SpouseCreditOfTheCoupleStateStandsAlone) {
  // 1.5 adults: the one-adult state has no spouse credit; the couple state's
  // credit 20 - 1 - 1 - 0.5 = 17.5 starts from the table amount.
  TaxCall call = italian_unit();
  call.in(19) = 1.5;
  call.in(3) = 250.0;
  auto r = [&call](int n) -> double& { return call.x(n, 1); };
  r(70) = 1.0;
  r(71) = 100.0;
  r(72) = 20.0;
  r(73) = 100.0;
  r(74) = 200.0;
  r(75) = 300.0;
  r(76) = r(77) = r(78) = 0.01;
  EXPECT_DOUBLE_EQ(call.run(), 0.5 * 205.0 + 0.5 * 222.5);
  EXPECT_DOUBLE_EQ(tax_item(call, 4), 0.5 * 45.0 + 0.5 * 27.5);
}

TEST(ItalianRoutine, UnsafeTableValuesAreRefused) {
  {
    TaxCall call = couple_with_two_children();
    call.x(23, 1) = 21.0;  // would read past the dependant list
    EXPECT_TAX_STOP(call.run(), "row 23 of the tax schedule table holds 21");
  }
  {
    TaxCall call = couple_with_two_children();
    call.x(23, 1) = 20.5;  // up to age 20: the last element of the list
    call.run();
    EXPECT_DOUBLE_EQ(call.out(5), 30.0);
  }
  {
    TaxCall call = couple_with_two_children();
    call.x(29, 1) = 0.0;
    call.x(30, 1) = 0.0;
    call.output_count = 19;  // checked only after the routine
    EXPECT_TAX_STOP(call.run(), "child credit divisor .* is 0 for a unit with 2 children");
  }
  {
    // Without children there is nothing to divide.
    TaxCall call = couple_with_two_children();
    call.in(20) = 0.0;
    call.in(41) = call.in(45) = 0.0;
    call.x(29, 1) = 0.0;
    EXPECT_DOUBLE_EQ(call.run(), 205.0 + 50.0 - 5.0);
  }
}

TEST(TaxVarsCostCheck, SmallNegativeCostsAreZeroLargerOnesStop) {
  struct Case {
    double childcare;
    bool stops;
  };
  const Case cases[] = {{-0.00001, false}, {-0.0000101, true}, {-5.0, true}, {0.0, false}};
  for (const Case& c : cases) {
    TaxCall call = italian_unit();
    call.in(38) = c.childcare;
    if (c.stops) {
      call.output_count = 21;  // the cost check comes first
      EXPECT_TAX_STOP(call.run(),
                      "Non-discretionary costs are negative\n"
                      "check tax parameters or associated code\nPress Enter to terminate")
          << c.childcare;
    } else {
      call.run();
      EXPECT_EQ(call.out(2), 0.0) << c.childcare;
    }
  }
}

// A cost that is not a number is no negative cost: the output check names it.
TEST(TaxVarsCostCheck, CostThatIsNotANumberIsNamed) {
  TaxCall call = italian_unit();
  call.in(38) = std::nan("");
  EXPECT_TAX_STOP(call.run(),
                  "the Italian tax routine computed a first cost \\(output 2\\) of nan\n"
                  "input element 38 is nan: expected a finite number\npress enter to exit");
}

}  // namespace
