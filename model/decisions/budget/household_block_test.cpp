/*
 * Checks the phases of a decision evaluation against values worked out by hand: decoding of the
 * choice vector, earnings, pensions at and after take-up, and the returns on business wealth and
 * the ISA. A test sets options, layout positions and the grid state on a DecisionTestPoint, calls
 * prepare, and then runs either single phases or evaluate_fixed. Slots of the work arrays, such as
 * the fixed components or the take-up flag, are written after prepare and before the phase that
 * reads them. Results are read from work.ev and real_state, and refusals are caught with
 * fatal_lines.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "decisions/budget/decision_earnings.h"
#include "decisions/budget/decision_phases.h"
#include "decisions/budget/decision_test_support.h"
#include "numerics/normal_distribution.h"
#include "testing/fatal_lines.h"

namespace {

// The table runs through all eight flag combinations. A component whose flag is off must come from
// its fixed value, and the chosen ones are packed to the left in real_state 2..4: with only C on,
// 0.7 lands in slot 2, not slot 4.
TEST(DecisionDecoding, ComponentsArePackedAfterConsumptionInTheOrderABC) {
  const struct {
    int flag_a, flag_b, flag_c;
    std::vector<double> choices;
    double a, b, c;
    double copies[3];  // real_state 2..4 afterwards
  } cases[] = {
      {0, 0, 0, {9.0}, 0.11, 0.22, 0.33, {0, 0, 0}},
      {1, 0, 0, {9.0, 0.05}, 0.05, 0.22, 0.33, {0.05, 0, 0}},
      {0, 1, 0, {9.0, 3.0}, 0.11, 3.0, 0.33, {3.0, 0, 0}},
      {0, 0, 1, {9.0, 0.7}, 0.11, 0.22, 0.7, {0.7, 0, 0}},
      {1, 0, 1, {9.0, 0.05, 0.7}, 0.05, 0.22, 0.7, {0.05, 0.7, 0}},
      {0, 1, 1, {9.0, 3.0, 0.7}, 0.11, 3.0, 0.7, {3.0, 0.7, 0}},
      {1, 1, 0, {9.0, 0.05, 3.0}, 0.05, 3.0, 0.33, {0.05, 3.0, 0}},
      {1, 1, 1, {9.0, 0.05, 3.0, 0.7}, 0.05, 3.0, 0.7, {0.05, 3.0, 0.7}},
  };
  for (const auto& c : cases) {
    DecisionTestPoint p;
    p.prepare();
    Vec1<std::int32_t>& is = p.work.int_state;
    is(int_slot::kFlagA) = c.flag_a;
    is(int_slot::kFlagB) = c.flag_b;
    is(int_slot::kFlagC) = c.flag_c;
    // Three distinct fixed values, so that a component read from the wrong slot shows up in the
    // comparison.
    p.work.real_state(real_slot::kFixedA) = 0.11;
    p.work.real_state(real_slot::kFixedB) = 0.22;
    p.work.real_state(real_slot::kFixedC) = 0.33;
    // Leftovers of a previous decision must be overwritten, never read.
    p.work.ev.node[kWealthNodes][2] = 5.0;
    p.work.ev.node[kNodeWeight][3] = 0.2;
    p.work.ev.nodes_in_use = 3;
    set_up_decision(p.ctx, static_cast<int>(c.choices.size()), c.choices, p.work);
    SCOPED_TRACE(testing::Message() << c.flag_a << c.flag_b << c.flag_c);
    // Exact comparison is right here, since the components are taken over without arithmetic.
    EXPECT_EQ(p.work.ev.A, c.a);
    EXPECT_EQ(p.work.ev.B, c.b);
    EXPECT_EQ(p.work.ev.C, c.c);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p.work.real_state(2 + k), c.copies[k]) << 2 + k;
    EXPECT_EQ(p.work.ev.nodes_in_use, 1);
    EXPECT_EQ(p.work.ev.node[kWealthNodes][2], 0.0);
    // The weight goes back to 1 and not to 0, because an evaluation that stays on one node carries
    // the full probability there.
    EXPECT_EQ(p.work.ev.node[kNodeWeight][3], 1.0);
  }
}

// Each call has to stop with a message. With flag A on, the vector needs two entries, consumption
// and A, so a count of 1 does not match.
TEST(DecisionDecoding, RefusesChoicesThatDoNotMatchTheFlagsAndTooManyNodes) {
  DecisionTestPoint p;
  p.prepare();
  p.work.int_state(int_slot::kFlagA) = 1;
  const std::vector<double> one{9.0};
  EXPECT_FALSE(fatal_lines([&] { set_up_decision(p.ctx, 1, one, p.work); }).empty());
  DecisionWork unreserved;  // never sized for the cell: refused, not overrun
  EXPECT_FALSE(fatal_lines([&] { set_up_decision(p.ctx, 1, one, unreserved); }).empty());
  // Flag A is cleared again so that the vector of one entry is valid and the 18 quadrature nodes
  // are the only ground for refusal.
  p.work.int_state(int_slot::kFlagA) = 0;
  p.ctx.quadrature.node_count = 18;
  EXPECT_FALSE(fatal_lines([&] { set_up_decision(p.ctx, 1, one, p.work); }).empty());
}

// A unit of one or two adults at age 40 with wage state x1 at position 2,
// the second component at 3; F = 0.8 x 1.1 x 0.9 x 1.
struct WageCase {
  DecisionTestPoint p;
  explicit WageCase(double adults, double x1, double second_share = 0.5) {
    // The 0.8 in F is 1 - f4; f6 and f8 enter as they are.
    p.ctx.cell.adults = adults;
    p.ctx.cell.f4 = 0.2;
    p.ctx.cell.f6 = 1.1;
    p.ctx.cell.f8 = 0.9;
    p.ctx.layout.now.wage = 2;
    p.ctx.layout.now.second_wage = 3;
    p.state = {0.0, x1, second_share};
    JobOptions& o = p.t.options();
    // Standard hours: 40 for a single adult, 75 for a couple. They are the denominators of
    // relative_hours in the tests below.
    o.SinglesParameters(8) = 40.0;
    o.CouplesParameters(8) = 75.0;
    o.StatePensionOptions(7) = 0.5;
    o.StatePensionOptions(8) = 100.0;
  }
  // The order matters: decoding resets the evaluation, the household constants supply the standard
  // hours, and the earnings phase divides by them.
  const DecisionEvaluation& run(int employment2 = 0) {
    p.prepare(1, employment2);
    set_up_decision(p.ctx, 1, std::vector<double>{0.0}, p.work);
    compute_household_constants(p.ctx, p.work);
    compute_decision_earnings(p.ctx, p.work);
    return p.work.ev;
  }
};

constexpr double kF = 0.8 * 1.1 * 0.9;

// With 37.5 hours at wage level 10 and F = 0.792, one adult earns 297. Option 18 is left unset in
// the first case, so the unit is measured against the 40 hours of a single adult.
TEST(DecisionEarnings, ProfileAndSecondWageModels) {
  {
    WageCase c(1.0, 10.0);
    const DecisionEvaluation& ev = c.run();
    EXPECT_NEAR(ev.wage_rate1, 10.0 * kF, 1e-12);
    EXPECT_NEAR(ev.earnings1, 37.5 * 10.0 * kF, 1e-10);
    EXPECT_EQ(ev.earnings2, 0.0);
    EXPECT_NEAR(ev.relative_hours, 37.5 / 40.0, 1e-15);
  }
  {
    // A couple assessed adult by adult: the couple's rate factor, and both
    // adults earn at the one wage level.
    WageCase c(2.0, 10.0);
    // Option 18 times two adults rounds to 2, which selects the couple's standard hours, hence
    // 37.5 / 75 = 0.5.
    c.p.t.options().ModelOptions(18) = 1;
    c.p.t.options().CouplesParameters(12) = 0.8;
    const DecisionEvaluation& ev = c.run(1);
    // The couple factor 0.8 enters the wage rate (6.336) but not the earnings, which stay at 297
    // for each adult and 594 for the unit.
    EXPECT_NEAR(ev.wage_rate1, 0.8 * 10.0 * kF, 1e-12);
    EXPECT_NEAR(ev.earnings2, 37.5 * 10.0 * kF, 1e-10);
    EXPECT_NEAR(ev.unit_earnings, 2 * 37.5 * 10.0 * kF, 1e-10);
    EXPECT_NEAR(ev.relative_hours, 37.5 / 75.0, 1e-15);
  }
  {
    WageCase c(2.0, 10.0);
    JobOptions& o = c.p.t.options();
    o.ModelOptions(18) = 1;
    o.WageEquation2Parameters(1) = 1;
    o.WageEquation2Parameters(22) = 0.01;
    o.WageEquation2Parameters(19) = 0.1;
    const DecisionEvaluation& ev = c.run();
    // The second wage equation scales the rate by exp(40 x 0.01 + 0.1) = exp(0.5), while earnings1
    // still follows the unscaled wage level.
    EXPECT_NEAR(ev.wage_rate1, std::exp(40 * 0.01 + 0.1) * 10.0 * kF, 1e-12);
    EXPECT_NEAR(ev.earnings1, 37.5 * 10.0 * kF, 1e-10);
  }
}

// Options of the estimated wage model: constant 1.0, age slope 0.02 (0.8 at age 40), training
// constant 0.2. The variance 0.04 of the second component gives a standard deviation of 0.2, and
// the 0.09 gives 0.3 for the partner.
void set_estimated_model(JobOptions& o) {
  auto& W = o.WageEquationParameters;
  W(1) = 1, W(4) = 1, W(13) = 1.0, W(14) = 0.02, W(16) = 1, W(20) = 0.04, W(26) = 2000;
  W(35) = 0.09, W(6) = 0.2;
}

TEST(DecisionEarnings, EstimatedWageModel) {
  // The state holds the second component as a cumulative probability, so the point one standard
  // deviation up is the normal distribution function at 1.
  const double phi1 = compute_normal_cdf(1.0, 0.0, 1.0);
  {
    WageCase c(1.0, 0.3);
    set_estimated_model(c.p.t.options());
    const DecisionEvaluation& ev = c.run();
    // The default share of 0.5 is the median, so the second component adds nothing and the
    // exponent is 1.0 + 0.8 + 0.3.
    EXPECT_NEAR(ev.wage_rate1, std::exp(1.0 + 0.8 + 0.3) * kF, 1e-11);
    EXPECT_EQ(ev.wage_rate2, 0.0);
    EXPECT_NEAR(ev.relative_hours, 37.5 * 98.0 / 2000.0, 1e-15);
  }
  {
    // A couple with the second component one standard deviation up: the
    // partner's wage carries the scaled component and F twice.
    WageCase c(2.0, 0.3, phi1);
    set_estimated_model(c.p.t.options());
    c.p.partner_differential.resize(81, 1);
    c.p.partner_differential.fill(0.1);
    c.p.ctx.run.partner_wage_differential = &c.p.partner_differential;
    const DecisionEvaluation& ev = c.run(1);
    EXPECT_NEAR(ev.wage_rate1, std::exp(1.0 + 0.8 + 0.3 + 0.2) * kF, 1e-9);
    // The partner's wage starts from adult 1's complete rate, exp(2.3) x F, and is then multiplied
    // by exp(0.1 + 0.3) for the differential and the partner's own 0.3 deviation, and by F once
    // more.
    EXPECT_NEAR(ev.wage_rate2, std::exp(2.3) * kF * std::exp(0.1 + 0.3) * kF, 1e-9);
    EXPECT_NEAR(ev.earnings2, 37.5 * ev.wage_rate2, 1e-9);
  }
  {
    // In training (within 0.01 of 1) adult 1 earns at the training constant.
    WageCase c(1.0, 0.3);
    set_estimated_model(c.p.t.options());
    c.p.t.options().ModelOptions(64) = 1;
    // The phases are called by hand because the training state has to be written between prepare
    // and decoding. The household constants are left out, as only the wage rate is checked.
    c.p.prepare();
    c.p.work.real_state(real_slot::kTrainingState) = 0.995;
    set_up_decision(c.p.ctx, 1, std::vector<double>{0.0}, c.p.work);
    compute_decision_earnings(c.p.ctx, c.p.work);
    EXPECT_NEAR(c.p.work.ev.wage_rate1, std::exp(1.2 + 0.8 + 0.3) * kF, 1e-11);
  }
}

// With W(20) = 0 the result must be the same finite number whether W(4) switches the component on
// or off: adult 1 keeps the exponent 2.1 and the partner adds just the differential of 0.1.
TEST(DecisionEarnings, ZeroVarianceOfTheSecondComponentMeansNoShock) {
  for (const double w4 : {1.0, 0.0}) {
    WageCase c(2.0, 0.3);
    set_estimated_model(c.p.t.options());
    c.p.t.options().WageEquationParameters(4) = w4;
    c.p.t.options().WageEquationParameters(20) = 0.0;
    c.p.partner_differential.resize(81, 1);
    c.p.partner_differential.fill(0.1);
    c.p.ctx.run.partner_wage_differential = &c.p.partner_differential;
    const DecisionEvaluation& ev = c.run(1);
    EXPECT_NEAR(ev.wage_rate2, std::exp(2.1) * kF * std::exp(0.1) * kF, 1e-10) << w4;
  }
}

// Earnings of 297 lie above the upper limit, so the contribution is 0.1 x 200 = 20. Regime 1
// leaves it out of earnings1 and credits that 20; regime 2 adds it for both adults and credits 40;
// regime 0 adds it and credits nothing.
TEST(DecisionEarnings, UnemploymentInsuranceByRegime) {
  // Earnings 37.5 x 10 x F = 297; limits L = 100, H = 200, rate 0.1.
  for (const int regime : {0, 1, 2}) {
    WageCase c(2.0, 10.0);
    JobOptions& o = c.p.t.options();
    o.EmploymentOptions(25) = 1;
    o.EmploymentOptions(28) = 100;
    o.EmploymentOptions(29) = 200;
    o.EmploymentOptions(30) = 0.1;
    c.p.ctx.run.ui_regime = regime;
    c.p.prepare(1, 1);
    c.p.work.int_state(int_slot::kContributionRegime) = 1;
    set_up_decision(c.p.ctx, 1, std::vector<double>{0.0}, c.p.work);
    compute_household_constants(c.p.ctx, c.p.work);
    compute_decision_earnings(c.p.ctx, c.p.work);
    const DecisionEvaluation& ev = c.p.work.ev;
    const double e = 37.5 * 10.0 * kF;
    EXPECT_NEAR(ev.ui_contribution1, 20.0, 1e-12);
    EXPECT_NEAR(ev.earnings1, regime == 1 ? e : e + 20.0, 1e-10) << regime;
    // Adult 2's earnings include the contribution in every regime, also in regime 1 where adult
    // 1's do not.
    EXPECT_NEAR(ev.earnings2, e + 20.0, 1e-10);
    EXPECT_NEAR(ev.insurance_credit, regime == 0 ? 0.0 : regime == 1 ? 20.0 : 40.0, 1e-12);
  }
}

// Take-up at age 58 of wealth 100, an occupational pot 200, a personal pot
// 50 and a CP2 value 10 (CP2 mode 2), annuity price 10, pot factor 0.9, lump
// sums taxed at 0.2.
struct TakeUpCase {
  DecisionTestPoint p{58};
  explicit TakeUpCase(double wealth) {
    JobOptions& o = p.t.options();
    o.ModelOptions(11) = 1, o.ModelOptions(26) = 1;
    o.PensionOptions(156) = 1;
    o.PensionOptions(159) = 0.5, o.PensionOptions(160) = 0.25, o.PensionOptions(161) = 0.25;
    o.PolicyParameters(48) = 0.2;
    p.annuity.resize(81, 1);
    p.annuity.fill(10.0);
    p.cp2_rate.resize(81, 7);
    p.cp2_rate.fill(0.5);
    p.ctx.run.annuity_price = &p.annuity;
    p.ctx.run.cp2_conversion_rate = &p.cp2_rate;
    p.ctx.run.pot_conversion_factor = 0.9;
    p.ctx.run.cp2_mode = 2;
    p.ctx.layout.now.op = 2, p.ctx.layout.now.pp = 3, p.ctx.layout.now.cp2 = 4;
    p.state = {wealth, 200.0, 50.0, 10.0};
  }
  // The take-up flag is set after prepare and before the evaluation; the value returned is the
  // status, 0 or 2.
  int run() {
    p.prepare(0);
    p.work.int_state(int_slot::kTakeUpNow) = 1;
    return p.evaluate_fixed();
  }
};

// The pots are first cut by 0.9, to 180 and 45. A quarter of the first and half of the second are
// paid as lump sums, which after tax at 0.2 leave 36 and 18. The rest buys 13.5 and 2.25 of income
// at price 10. A quarter of wealth buys 2.5, and the CP2 value of 10 converts at 0.5 into 5.
TEST(PensionsInPayment, TakeUpConvertsPotsIntoLumpSumsAndAnnuityIncome) {
  TakeUpCase c(100.0);
  EXPECT_EQ(c.run(), 0);
  const DecisionEvaluation& ev = c.p.work.ev;
  EXPECT_NEAR(ev.node[kWealthNodes][1], 75.0 + 36.0 + 18.0, 1e-12);
  EXPECT_NEAR(ev.node[kOpNodes][1], 2.5 + 13.5 + 2.25 + 5.0, 1e-12);
  // The whole income of 23.25 is held in the op vector after take-up, so the pp and CP2 vectors
  // must be empty or they would be counted twice.
  EXPECT_EQ(ev.node[kPpNodes][1], 0.0);
  EXPECT_EQ(ev.node[kCp2Nodes][1], 0.0);
  EXPECT_EQ(ev.in_payment_now, 1);
  EXPECT_NEAR(ev.pension_income, 23.25, 1e-12);
  EXPECT_NEAR(c.p.work.real_state(111), 23.25, 1e-12);

  TakeUpCase debt(-50.0);  // nothing of a debt is annuitised
  debt.run();
  EXPECT_NEAR(debt.p.work.ev.node[kWealthNodes][1], -50.0 + 36.0 + 18.0, 1e-12);
  EXPECT_NEAR(debt.p.work.ev.node[kOpNodes][1], 13.5 + 2.25 + 5.0, 1e-12);
}

// The income at take-up is 23.25 in each case, so a factor of 20 passes and 30 is refused. At 66
// even a factor of 1e9 is accepted, because the test no longer applies.
TEST(PensionsInPayment, TimingTestRefusesTooSmallAnIncomeAndStopsBelowPensionAge2) {
  const struct {
    int age;
    double minimum_factor;  // PolicyParameters 43 (below age 60) and 49
    int status;
  } cases[] = {{58, 30.0, 2}, {58, 20.0, 0}, {62, 30.0, 2}, {66, 1e9, 0}};
  for (const auto& k : cases) {
    TakeUpCase c(100.0);
    c.p.ctx.period.age = k.age;
    c.p.t.options().PolicyParameters(44) = 1;
    // The threshold is read from element 43 below age 60 and from element 49 from then on; only
    // the element that applies is filled.
    c.p.t.options().PolicyParameters(k.age < 60 ? 43 : 49) = k.minimum_factor;
    EXPECT_EQ(c.run(), k.status) << k.age;
    if (k.status == 2) {
      EXPECT_EQ(c.p.work.int_state(104), 0) << "no cache on a refusal";
    }
  }
  // At age 50 take-up is not a decision to be refused with status 2 but an error in the set-up, so
  // the evaluation must stop with this message.
  TakeUpCase young(100.0);
  young.p.ctx.period.age = 50;
  young.p.t.options().PolicyParameters(44) = 1;
  EXPECT_EQ(fatal_lines([&] { young.run(); }),
            std::vector<std::string>{"problem in evaluating timing of pension take-up"});
}

// Rights are paid in proportion to a full record of 30, with a minimum of 10. A couple fills the
// first adult's record and then the second's: 45 gives 100 + 50 = 150, whereas 35 gives 100, since
// the remaining 5 are below the minimum.
TEST(PensionsInPayment, StatePensionAmounts) {
  const struct {
    double adults, rights, b1, b2;
    double expected;
  } cases[] = {
      {1, 15.0, 100, 60, 50.0},
      {1, 9.99999, 100, 60, 100 * 9.99999 / 30},  // at the minimum within 0.00001
      {1, 5.0, 100, 60, 0.0},
      {1, 40.0, 100, 60, 100.0},
      {2, 45.0, 100, 60, 150.0},
      {2, 35.0, 100, 60, 100.0},
      {2, 15.0, 50, 60, 30.0},  // the couple rate B2 when B1 < (a - 1) B2
  };
  for (const auto& k : cases) {
    DecisionTestPoint p(70);
    JobOptions& o = p.t.options();
    o.PensionOptions(21) = 1;
    o.PensionOptions(95) = 30, o.PensionOptions(122) = 10;
    o.PensionOptions(93) = k.b1, o.PensionOptions(94) = k.b2;
    o.PensionOptions(123) = -10;  // no accrual at this age
    p.ctx.cell.adults = k.adults;
    p.ctx.layout.now.cp1 = 2;
    p.state = {0.0, k.rights};
    p.prepare(0);
    EXPECT_EQ(p.evaluate_fixed(), 0);
    EXPECT_NEAR(p.work.ev.state_pension_income, k.expected, 1e-10) << k.rights;
  }
  // Uprating over Y = 10 years, 5 of them before pensionable age 1; CP2 paid
  // as income in mode 1 while in payment.
  DecisionTestPoint p(70);
  JobOptions& o = p.t.options();
  o.PensionOptions(21) = 1, o.PensionOptions(156) = 1;
  o.PensionOptions(95) = 30, o.PensionOptions(122) = 10, o.PensionOptions(93) = 100;
  o.PensionOptions(101) = 0.02, o.PensionOptions(102) = 0.01, o.PensionOptions(123) = -10;
  p.ctx.period.years_since_base = 10;
  p.ctx.run.cp2_mode = 1;
  p.ctx.cell.pension_in_payment = 1;
  p.ctx.layout.now.cp1 = 2, p.ctx.layout.now.cp2 = 3;
  p.state = {0.0, 15.0, 7.0};
  p.prepare(0);
  p.evaluate_fixed();
  // Rights of 15 give 50, uprated by five years at 2% and five at 1% to about 58.02. The CP2
  // amount of 7 is added without uprating.
  EXPECT_NEAR(p.work.ev.state_pension_income,
              7.0 + 50.0 * std::pow(1.02, 5) * std::pow(1.01, 5), 1e-10);
}

// A self-employed unit with business wealth 1 (position 2) and a wage level
// 10 (position 3): earnings 375, investment 37.5.
struct BusinessCase {
  DecisionTestPoint p;
  explicit BusinessCase(double upper) {
    JobOptions& o = p.t.options();
    o.SinglesParameters(8) = 40;
    o.SelfEmploymentOptions(3) = 1, o.SelfEmploymentOptions(5) = 1;
    o.SelfEmploymentOptions(6) = 0.1, o.SelfEmploymentOptions(8) = 0.05;
    o.SelfEmploymentOptions(9) = 0.2;
    p.ctx.cell.self_employed = 1;
    p.ctx.layout.now.business = 2, p.ctx.layout.now.wage = 3;
    p.ctx.layout.upper_business = upper;
    p.state = {4.0, 1.0, 10.0};
  }
};

TEST(NodeReturns, SelfEmploymentShockOpensTheNodesAndTheCapCutsOneInvestment) {
  // Mean log growth: the 0.02 is half the variance, 0.2 x 0.2 / 2, which keeps the expected growth
  // factor at 1.05.
  const double g = std::log(1.05) - 0.02;
  BusinessCase free(1000.0);
  free.p.prepare();
  free.p.evaluate_fixed();
  const DecisionEvaluation& ev = free.p.work.ev;
  ASSERT_EQ(ev.nodes_in_use, 3);
  for (int i = 1; i <= 3; ++i) {
    const double z = free.p.ctx.quadrature.nodes[i];
    // The investment of 37.5 is added after the shock, so it is the same at each node.
    EXPECT_NEAR(ev.node[kBusinessNodes][i], std::exp(g + 0.2 * z) + 37.5, 1e-12) << i;
    EXPECT_EQ(ev.node[kNodeWeight][i], free.p.ctx.quadrature.weights[i]);
    // Wealth is not shocked; its single value has to be spread to the new nodes.
    EXPECT_EQ(ev.node[kWealthNodes][i], 4.0);
  }
  // The top node would pass 38: the investment shrinks for every node.
  BusinessCase capped(38.0);
  capped.p.prepare();
  capped.p.evaluate_fixed();
  // The top node ends exactly at 38, and the lower ones receive the same reduced investment of 38
  // - top.
  const double top = std::exp(g + 0.2 * capped.p.ctx.quadrature.nodes[3]);
  for (int i = 1; i <= 3; ++i)
    EXPECT_NEAR(capped.p.work.ev.node[kBusinessNodes][i],
                std::exp(g + 0.2 * capped.p.ctx.quadrature.nodes[i]) + 38.0 - top, 1e-12);
  // Business wealth of 0.05 grows without a shock on one node.
  BusinessCase small(1000.0);
  // The shock needs wealth strictly above 0.05, so this value sits on the boundary and grows by
  // the plain factor 1.05.
  small.p.state[1] = 0.05;
  small.p.prepare();
  small.p.evaluate_fixed();
  EXPECT_EQ(small.p.work.ev.nodes_in_use, 1);
  EXPECT_NEAR(small.p.work.ev.node[kBusinessNodes][1], 0.05 * 1.05 + 37.5, 1e-12);
}

// The balance of 2 opens three nodes, each with its own factor. The balance of 0.4 is under the
// limit and grows by 1.03 on one node: 0.412 + 0.5 = 0.912.
TEST(NodeReturns, IsaReturnIsDrawnPerNodeFromHalfAUnitOfBalance) {
  for (const double balance : {2.0, 0.4}) {
    DecisionTestPoint p;
    JobOptions& o = p.t.options();
    o.ModelOptions(47) = 1;
    o.ExpectationOptions(26) = 1.03, o.ExpectationOptions(27) = 0.1;
    p.ctx.layout.now.isa = 2;
    p.state = {0.0, balance};
    p.prepare(0);
    p.work.real_state(real_slot::kFixedB) = 0.5;
    p.evaluate_fixed();
    const DecisionEvaluation& ev = p.work.ev;
    EXPECT_EQ(ev.isa_at_entry, balance);
    if (balance >= 0.5) {
      ASSERT_EQ(ev.nodes_in_use, 3);
      EXPECT_EQ(ev.stochastic_isa, 1);
      for (int i = 1; i <= 3; ++i) {
        const double f = std::exp(std::log(1.03) + 0.1 * p.ctx.quadrature.nodes[i]);
        // The return vector holds the gain alone; the contribution of 0.5 appears in the balance
        // and not in the gain.
        EXPECT_NEAR(ev.node[kIsaReturnNodes][i], (f - 1.0) * balance, 1e-14);
        EXPECT_NEAR(ev.node[kIsaNodes][i], f * balance + 0.5, 1e-14);
      }
    } else {
      EXPECT_EQ(ev.nodes_in_use, 1);
      EXPECT_EQ(ev.stochastic_isa, 0);
      EXPECT_NEAR(ev.node[kIsaNodes][1], 1.03 * balance + 0.5, 1e-14);
    }
  }
  // A first contribution to an empty ISA records the entry cost.
  DecisionTestPoint p;
  p.t.options().ModelOptions(47) = 1;
  p.t.options().ExpectationOptions(26) = 1.03, p.t.options().ExpectationOptions(28) = 0.02;
  p.ctx.layout.now.isa = 2;
  p.state = {0.0, 0.0};
  p.prepare(0);
  p.work.real_state(real_slot::kFixedB) = 0.5;
  p.evaluate_fixed();
  EXPECT_EQ(p.work.real_state(real_slot::kIsaEntryCost), 0.02);
}

}  // namespace
