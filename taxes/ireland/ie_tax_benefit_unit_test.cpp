// The Irish routine on round-number parameters, computed by hand. The entry
// point's own steps are neutralised (no deduction, the whole pension taxed by
// the routine, no residual), so output 1 is the routine's net income.

#include "tax_call.h"

namespace {

using taxes_testing::TaxCall;

TaxCall irish_unit() {
  TaxCall call;
  call.P(8) = 3.0;
  call.P(14) = 1.0e9;
  call.P(47) = call.P(52) = call.P(57) = 1.0;
  call.in(110) = 1.0;
  call.in(111) = 1.0;
  call.in(19) = 1.0;
  call.in(22) = 1.0;   // full-time code
  call.in(24) = 66.0;  // pension age
  auto x1 = [&call](int r) -> double& { return call.x(r, 1); };
  auto x3 = [&call](int r) -> double& { return call.x(r, 3); };
  x1(2) = 5200.0;  // state pension, yearly: 100 a week
  x3(2) = 10.0;    // one-adult addition
  x3(3) = 5.0;     // over 80
  x3(4) = 520.0;   // pension-age addition, yearly
  x1(4) = 500.0;   // personal credit
  x1(5) = 0.0;     // employee credit
  x1(7) = 20000.0;
  x1(8) = 30000.0;
  x1(12) = 0.2;
  x1(13) = 0.4;
  x1(15) = 1000.0;   // Q
  x1(16) = 5200.0;   // Qmin
  x1(17) = 0.1;      // q
  x1(18) = 52000.0;  // Qmax
  x1(20) = 10000.0;  // first levy
  x1(21) = 0.01;
  x1(22) = 0.02;
  x1(23) = 20000.0;
  x1(24) = 40000.0;  // second levy
  x1(25) = 60000.0;
  x1(26) = 30000.0;
  x1(27) = 0.01;
  x1(28) = 0.02;
  x1(29) = 0.03;
  x1(37) = 150.0;  // JA1
  x1(38) = 200.0;  // JA0
  x1(39) = 100.0;  // JAD
  x1(40) = 30.0;   // JC1
  x1(41) = 25.0;   // JC2
  x1(42) = 50.0;   // JD
  x1(43) = 0.5;    // JT
  x1(44) = 400.0;  // JL
  x1(46) = 20.0;   // hours
  x1(47) = 0.6;
  for (int n = 1; n <= 8; ++n) x1(47 + n) = 400.0 + 100.0 * n;  // F(n) = 500, 600, ...
  x1(56) = 20.0;  // disregard
  x1(57) = 0.5;   // JR
  x1(58) = 1.0;
  x1(60) = 43.0;  // child benefit, monthly: 10 a week
  x1(61) = 86.0;  // from the third child: 20 a week
  x1(62) = 3.0;
  x1(63) = 1.0;  // contributions deducted
  x1(69) = 15.0;
  x3(8) = 5000.0;   // X1
  x3(9) = 10000.0;  // X2
  x3(13) = 15000.0; // X3
  x3(15) = 500.0;
  x3(16) = 1000.0;
  x3(17) = 0.5;  // marginal relief
  return call;
}

struct Expected {
  double net;
  double benefits;
  double tax;
};

void expect_outputs(TaxCall& call, const Expected& e, const char* what) {
  call.run();
  EXPECT_NEAR(call.out(1), e.net, 1e-9) << what;
  EXPECT_NEAR(call.out(5), e.benefits, 1e-9) << what;
  EXPECT_NEAR(call.out(12), e.tax, 1e-9) << what;
  for (int k : {2, 3, 4, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20}) {
    EXPECT_EQ(call.out(k), 0.0) << what << ", output " << k;
  }
}

TEST(IrishRoutine, SingleFullTimeEarnerInEachBand) {
  struct Case {
    const char* what;
    double earnings;
    Expected expected;
  };
  const Case cases[] = {
      // 2600 a year: below the exemption limit and every threshold.
      {"below the exemption limit", 50.0, {50.0, 0.0, 0.0}},
      {"at the exemption limit", 5000.0 / 52, {5000.0 / 52, 0.0, 0.0}},
      // 5200: tax 1040 - 500 = 540, relief (5200 - 5000) x 0.5 = 100 is less;
      // insurance earnings equal to Qmin are not charged.
      {"marginal relief", 100.0, {100.0 - 100.0 / 52, 0.0, 100.0 / 52}},
      // 26000: tax 4000 + 2400 - 500 = 5900; insurance (26000 - 1000) x 0.1;
      // first levy 200 + 120.
      {"higher rate", 500.0, {500.0 - 8720.0 / 52, 0.0, 8720.0 / 52}},
      // 52000 = Qmax: insurance (Qmax - Q) q = 5100; tax 16300; levies 840 and 400 + 240.
      {"at the insurance ceiling", 1000.0, {1000.0 - 22880.0 / 52, 0.0, 22880.0 / 52}},
      // 65000: tax 21500; insurance (52000 - 800) x 0.1; levies 1100 and 950.
      {"above every band", 1250.0, {1250.0 - 28670.0 / 52, 0.0, 28670.0 / 52}},
  };
  for (const Case& c : cases) {
    TaxCall call = irish_unit();
    call.in(1) = 1.0;
    call.in(3) = c.earnings;
    expect_outputs(call, c.expected, c.what);
  }
}

TEST(IrishRoutine, MeansTestWithdrawsThePaymentAtTheTaperRate) {
  struct Case {
    const char* what;
    double other_income;
    Expected expected;
  };
  const Case cases[] = {
      // Means 10 below the disregard of 20: the full rate.
      {"means below the disregard", 10.0, {10.0 + 200.0, 200.0, 0.0}},
      // Income tax 100 a year (relief) comes off the means, as for a couple:
      // 200 - (100 - 100 / 52 - 20) x 0.5.
      {"means above the disregard", 100.0,
       {100.0 + 200.0 - (80.0 - 100.0 / 52) * 0.5 - 100.0 / 52,
        200.0 - (80.0 - 100.0 / 52) * 0.5, 100.0 / 52}},
      // 31200 a year: tax 8480 - 500, first levy 424 and second levy 312
      // leave means of 600 - 8716 / 52 = 432.4; (432.4 - 20) x 0.5 withdraws
      // all of it.
      {"means that exhaust the payment", 600.0, {600.0 - 8716.0 / 52, 0.0, 8716.0 / 52}},
  };
  for (const Case& c : cases) {
    TaxCall call = irish_unit();
    call.in(1) = 0.0;  // not in work
    call.in(107) = c.other_income;
    expect_outputs(call, c.expected, c.what);
  }
}

TEST(IrishRoutine, CoupleWithChildrenAndOneEarner) {
  // Joint income 26000 against the limit 2 x 500 + 10000, one-earner band and
  // credits 1000: tax 4200; insurance 2500 and first levy 320 on the earner.
  // Means 500 - 7020 / 52 = 365, assessed (365 - 20) x 0.5 = 172.5; payment
  // 200 + 100 + 2 x 25 - 172.5 = 177.5; means for the in-work payment
  // 365 - 172.5 = 192.5, payment (600 - 192.5) x 0.6 = 244.5; child benefit 20.
  struct Case {
    const char* what;
    double hours;
    Expected expected;
  };
  const Case cases[] = {
      {"in-work payment", 20.0, {500.0 + 442.0 - 135.0, 442.0, 135.0}},
      {"hours above a one-earner week", 31.0, {500.0 + 197.5 - 135.0, 197.5, 135.0}},
  };
  for (const Case& c : cases) {
    TaxCall call = irish_unit();
    call.in(19) = 2.0;
    call.in(20) = 2.0;
    call.in(1) = 1.0;
    call.in(2) = 0.0;
    call.in(3) = 500.0;
    call.x(46, 1) = c.hours;
    expect_outputs(call, c.expected, c.what);
  }
}

TEST(IrishRoutine, Pensioners) {
  struct Case {
    const char* what;
    int age;
    double pension;
    double investment;
    Expected expected;
  };
  const Case cases[] = {
      // State pension 100 + 10; yearly income 52 x 210 below the limit 15000.
      {"untaxed", 70, 100.0, 0.0, {10.0 + 100.0 + 110.0, 120.0, 0.0}},
      {"at 80 no old-age addition", 80, 100.0, 0.0, {220.0, 120.0, 0.0}},
      {"at 81 the old-age addition", 81, 100.0, 0.0, {225.0, 125.0, 0.0}},
      // Debt interest is added to net income and not taxed.
      {"in debt", 70, 100.0, -50.0, {170.0, 120.0, 0.0}},
      {"with interest", 70, 100.0, 50.0, {270.0, 120.0, 0.0}},
      // 52 x 410 = 21320: tax 4528 - 500 = 4028, relief 6320 x 0.5 = 3160 is
      // less, so the marginal rate is 0.5 and half the state pension counts.
      {"taxed at marginal relief", 70, 300.0, 0.0,
       {10.0 + 300.0 + 110.0 - 3160.0 / 52, 55.0 + 10.0, 3160.0 / 52}},
  };
  for (const Case& c : cases) {
    TaxCall call = irish_unit();
    call.age = c.age;
    call.in(15) = c.pension;
    call.in(7) = c.investment;
    expect_outputs(call, c.expected, c.what);
  }
}

TEST(IrishRoutine, UnrelievedContributionsReduceTaxByTheRelievedShare) {
  TaxCall call = irish_unit();
  call.in(1) = 1.0;
  call.in(3) = 500.0;
  call.in(11) = 50.0;
  call.x(63, 1) = 0.0;  // not deducted from taxable income
  call.x(65, 1) = 0.2;
  expect_outputs(call, {500.0 - 8720.0 / 52 - 40.0, 0.0, 8720.0 / 52 - 10.0}, "relieved share");
}

TEST(IrishRoutine, RoundedEmploymentCodes) {
  // Code 1.5 rounds to the full-time code 2: no means-tested payment; 1.4 does not.
  struct Case {
    double code;
    double benefits;
  };
  const Case cases[] = {{1.5, 0.0}, {1.4, 200.0 - (100.0 - 100.0 / 52 - 20.0) * 0.5}};
  for (const Case& c : cases) {
    TaxCall call = irish_unit();
    call.in(22) = 2.0;
    call.in(1) = c.code;
    call.in(107) = 100.0;
    call.run();
    EXPECT_DOUBLE_EQ(call.out(5), c.benefits) << c.code;
  }
}

TEST(IrishRoutine, MeansCarryFromOneChildStateToTheNext) {
  // A lone parent in full-time work with 1.5 children: the one-child state
  // raises the means before the two-child state's in-work payment is taken.
  TaxCall call = irish_unit();
  call.in(1) = 1.0;
  call.in(3) = 200.0;
  call.in(20) = 1.5;
  // Yearly 10400: tax 2080 - 500, insurance 940, first levy 104.
  const double taxes = (1580.0 + 940.0 + 104.0) / 52;
  double means = 200.0;
  const double one_parent_1 = 30.0 + 150.0 - (means - 50.0) * 0.5;
  means += one_parent_1 - taxes;
  const double in_work_1 = (500.0 - means) * 0.6;
  const double one_parent_2 = 2 * 30.0 + 150.0 - (means - 50.0) * 0.5;
  means += one_parent_2 - taxes;
  const double in_work_2 = (600.0 - means) * 0.6;
  const double benefits =
      0.5 * (one_parent_1 + 10.0 + in_work_1) + 0.5 * (one_parent_2 + 20.0 + in_work_2);
  expect_outputs(call, {200.0 + benefits - taxes, benefits, taxes}, "lone parent");
}

TEST(IrishRoutine, ColumnTwoIsNotRead) {
  TaxCall plain = irish_unit();
  plain.in(1) = 1.0;
  plain.in(3) = 500.0;
  TaxCall noisy = plain;
  for (int r = 1; r <= 210; ++r) noisy.x(r, 2) = 1.0e6;
  plain.run();
  noisy.run();
  EXPECT_EQ(plain.outputs, noisy.outputs);
}

}  // namespace
