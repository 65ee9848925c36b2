// Hand cases of the private-pension procedures of the forward step.

#include <gtest/gtest.h>

#include <cmath>

#include "simulation/forward/forward_pensions.h"
#include "simulation/forward/forward_pensions_testing.h"
#include "testing/fatal_lines.h"

namespace {

// Traced for wealth 1000 and tax 0.1: 250 of wealth buys an annuity, the lump sums are 120 and
// 100, and the tax on them is 22. Wealth becomes 1000 - 250 + 198 = 948, the occupational value
// 250 / 8 + 180 / 8 = 53.75 and the personal one 12.5.
TEST(PensionReceipt, AtTheReceiptAgeLumpSumsAreTaxedAndTheRestBuysAnnuities) {
  // The three ages fall in different tax bands, and the rates differ so that a wrong band shows.
  // The last case has debt: nothing is annuitised, and the taxed lump sums only lift wealth from
  // -400 to -246.
  struct Case {
    int age;
    double w, tax_rate;
  } cases[] = {{23, 1000, 0.1}, {25, 1000, 0.2}, {27, 1000, 0.3}, {27, -400, 0.3}};
  for (const Case& c : cases) {
    PensionFixture t;
    t.set_age(c.age);
    // Conversion happens only in the period where age equals the receipt age, so the two move
    // together in each case.
    t.store().prec(1, 1) = c.age;
    t.PP()(48) = 0.1;
    t.PP()(53) = 0.2;
    t.PP()(58) = 0.3;
    t.PO()(161) = 0.25;
    t.PO()(160) = 0.4;
    t.PO()(159) = 0.5;
    t.store().w(1, 4) = c.w;
    t.store().OPpen(1, 4) = 30;  // pot units of price 10
    t.store().PPpen(1, 4) = 20;
    ForwardStep f = t.step();
    pension_receipt(f);
    const double Z = std::max(0.0, c.w) * 0.25;
    const double L = 30 * 0.4 * 10, Lp = 20 * 0.5 * 10;
    EXPECT_DOUBLE_EQ(f.s.wealth_now, c.w - Z + (L + Lp) * (1 - c.tax_rate)) << c.age;
    EXPECT_DOUBLE_EQ(t.store().taxagg(1, 4), (L + Lp) * c.tax_rate) << c.age;
    // Dividing money by the annuity price of 8 gives weekly income units. The annuity bought from
    // wealth is added to the occupational value, not the personal one.
    EXPECT_DOUBLE_EQ(f.s.op_value, Z / 8 + 30 * 0.6 * 10 / 8) << c.age;
    EXPECT_DOUBLE_EQ(f.s.pp_value, 20 * 0.5 * 10 / 8) << c.age;
  }
}

// The unit is 25, one year short of or one year past receipt. Pots of 3 and 4 must come through
// without a change of units, and the 99 planted in the tax cell must be cleared even though no
// lump sum is paid.
TEST(PensionReceipt, BeforeAndAfterTheReceiptAgeThePensionsAreCarried) {
  for (int receipt : {26, 24}) {
    PensionFixture t;
    t.store().prec(1, 1) = receipt;
    t.store().w(1, 4) = 500;
    t.store().OPpen(1, 4) = 3;
    t.store().PPpen(1, 4) = 4;
    t.store().taxagg(1, 4) = 99;
    ForwardStep f = t.step();
    pension_receipt(f);
    EXPECT_EQ(f.s.wealth_now, 500);
    EXPECT_EQ(f.s.op_value, 3);
    EXPECT_EQ(f.s.pp_value, 4);
    EXPECT_EQ(t.store().taxagg(1, 4), 0);
  }
}

TEST(PensionReceipt, WithoutAnOccupationalPensionTheWealthAnnuityIsPaidWithThePersonalOne) {
  PensionFixture t;
  t.MO()(11) = 0;
  // With the occupational arrays released, the procedures have to do without those cells, and the
  // annuity from wealth needs another home.
  t.store().OPpen.release();
  t.store().OPcont.release();
  t.store().OPpenb.release();
  t.store().prec(1, 1) = 25;
  t.PO()(161) = 0.5;
  t.store().w(1, 4) = 800;
  t.store().PPpen(1, 4) = 16;
  ForwardStep f = t.step();
  pension_receipt(f);
  EXPECT_DOUBLE_EQ(f.s.wealth_now, 400);
  EXPECT_EQ(f.s.op_value, 0);
  // Half of 800 buys 400 / 8 = 50, and the pot gives 16 * 10 / 8 = 20. The personal value
  // therefore holds 70, which is also the income paid and, as growth is not run here, next
  // period's pension.
  EXPECT_DOUBLE_EQ(f.s.pp_value, 400.0 / 8 + 16 * 10.0 / 8);
  // It stays through the bound tests and into the next period.
  f.s.op_pot_bound = 1e9;
  pension_income(f);
  EXPECT_DOUBLE_EQ(t.store().peninc(1, 4), 70);
  pension_bound_tests(f);
  next_pension_values(f);
  EXPECT_DOUBLE_EQ(t.store().PPpen(1, 5), 70);
}

TEST(PensionReceipt, AZeroAnnuityPriceStopsNamingTheCell) {
  PensionFixture t;
  t.store().prec(1, 1) = 25;
  // The cell is addressed by indices: age index 6 is age 25 and year index 11 is 2010, which the
  // message has to translate back.
  t.job().derived.AgeYearDemographicProfiles(2)(6, 11) = 0.0;
  ForwardStep f = t.step();
  const auto lines = fatal_lines([&] { pension_receipt(f); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "the annuity price of age index 6 in year 2010 is 0,");
}

// A working unit with earnings 1000 a week (one earner), earnings index 1.
struct Contributions : PensionFixture, ::testing::Test {
  // Earnings of 1000 lie above both thresholds and below both caps, so the amounts follow from the
  // rates alone. The occupational threshold only decides whether anything is paid: the base stays
  // 1000. The disregard of 200 is deducted, leaving a personal base of 800.
  Contributions() {
    PO()(171) = 100;  // occupational threshold
    PO()(172) = 2000;  // cap of pensionable earnings
    PO()(174) = 0.05;
    PO()(178) = 0.03;
    PO()(175) = 0.06;
    PO()(179) = 0.07;
    PO()(176) = 0.08;
    PO()(32) = 100;
    PO()(33) = 5000;
    PO()(29) = 200;  // disregard
    PO()(27) = 0.04;
    PO()(31) = 0.02;
  }
  // Fills in what the earnings step would have left in the context, so the contributions can be
  // run on their own.
  ForwardStep working() {
    ForwardStep f = step();
    f.s.earnings_index = 1;
    f.s.labour_income = 1000;
    f.s.ref_earnings = 1000;
    f.s.earnings_share = 1;
    return f;
  }
};

TEST_F(Contributions, OccupationalByBranchAndPersonalAtFixedRatesInPotUnits) {
  // An employee pays 0.05 and the employer 0.03 of 1000, which makes 80; in the public sector 0.06
  // and 0.07 make 130. The self-employed pay their 0.08 alone, so total and own contribution are
  // equal.
  struct Case {
    double semp, pubsec, op_total, op_employee;
  } cases[] = {{0, 0, 80, 50}, {0, 1, 130, 60}, {1, 0, 80, 80}};
  for (const Case& c : cases) {
    // Without this switch the self-employed case would pay no contributions at all.
    job().options.SelfEmploymentOptions(2) = 1;
    job().options.SelfEmploymentOptions(24) = 0.1;
    ForwardStep f = working();
    f.s.semp_now = c.semp;
    f.s.pubsec_now = c.pubsec;
    pension_contributions(f);
    EXPECT_DOUBLE_EQ(f.s.op_contribution_total, c.op_total);
    EXPECT_DOUBLE_EQ(f.s.op_employee_contribution, c.op_employee);
    // The context keeps money while the store keeps pot units: 80 at a unit price of 10 is stored
    // as 8.
    EXPECT_DOUBLE_EQ(store().OPcont(1, 4), c.op_total / 10);
    // Personal: Q = 800 at the default rates (self-employed: its own rate, no employer).
    const double r = c.semp > 0.5 ? 0.1 : 0.04, e = c.semp > 0.5 ? 0 : 0.02;
    EXPECT_DOUBLE_EQ(work.unit_contribution_rate(1), r);
    EXPECT_DOUBLE_EQ(f.s.pp_employee_contribution, 800 * r);
    EXPECT_DOUBLE_EQ(f.s.pp_contribution_total, 800 * (r + e));
    EXPECT_DOUBLE_EQ(store().PPcont(1, 4), 800 * (r + e) / 10);
  }
}

TEST_F(Contributions, ChosenRatesGetAProRataInterpolatedOrUpperEmployerRate) {
  PO()(11) = 1;
  PO()(144) = 1;
  // The default point is a rate of 0.04 with an employer rate of 0.02. A unit rate of 0.02 earns
  // half of that, 0.01; a rate of 0.06 lies halfway to the threshold and earns 0.04. In the last
  // case 0.03 lies halfway between 0.02 and 0.04, so the employer pays the midpoint of 0.02 and
  // 0.06.
  struct Case {
    double threshold, upper, r, employer;
  } cases[] = {
      {0.08, 0.06, 0.02, 0.01},    // below the default: r / d x ed
      {0.08, 0.06, 0.06, 0.04},    // between: interpolated
      {0.08, 0.06, 0.10, 0.06},    // above the threshold
      {0.02, 0.06, 0.03, 0.04},    // threshold below the default: the two swap
  };
  for (const Case& c : cases) {
    PO()(145) = c.threshold;
    PO()(150) = c.upper;
    work.unit_contribution_rate(1) = c.r;
    ForwardStep f = working();
    pension_contributions(f);
    EXPECT_NEAR(f.s.pp_contribution_total, 800 * (c.r + c.employer), 1e-9) << c.r;
    EXPECT_NEAR(f.s.pp_employee_contribution, 800 * c.r, 1e-9) << c.r;
    // The lower of the two points is recorded as the default rate, so the swapped case gives 0.02.
    EXPECT_DOUBLE_EQ(f.s.default_contribution_rate, std::min(0.04, c.threshold)) << c.r;
  }
}

TEST_F(Contributions, CategoriesSetTheRatesAndAZeroDefaultRateGivesTheEmployersRate) {
  PO()(11) = 1;
  PO()(14) = 1;
  store().PPcr(1, 4) = 2;
  // A pro-rata employer share would divide zero by zero here. The unit rate equals the default, so
  // the employer's full 0.05 of 800 is expected, and the contracted-out flag with it.
  PO()(53) = 0.0;  // default rate of category 2
  PO()(58) = 0.05;  // its employer rate
  PO()(114) = 1;   // contracted out at the default
  work.unit_contribution_rate(1) = 0.0;
  ForwardStep f = working();
  pension_contributions(f);
  EXPECT_DOUBLE_EQ(f.s.pp_contribution_total, 800 * 0.05);
  EXPECT_EQ(f.s.pp_employee_contribution, 0.0);
  EXPECT_EQ(f.s.contracted_out_flag, 1);
  // A category outside 1 to 5 selects no scheme.
  store().PPcr(1, 4) = 0;
  ForwardStep bad = working();
  const auto lines = fatal_lines([&] { pension_contributions(bad); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "the personal-pension contribution category (PPcr) of row 1 in column 4 is 0,");
  EXPECT_EQ(lines[1], "a category from 1 to 5 was expected");
}

TEST_F(Contributions, AboveTheAnnualLimitBothAreScaledTogether) {
  PP()(39) = 1;
  PP()(40) = 1;
  PP()(27) = 99;  // every age in the first band
  PP()(35) = 99;
  // The limits are yearly amounts, 60 and 40 a week, and apply as one sum of 100. The factor is
  // 0.78125, which turns 80 into 62.5 and 48 into 37.5; the occupational part may exceed its own
  // 60 because only the total counts.
  PP()(26) = 52 * 60;
  PP()(34) = 52 * 40;
  ForwardStep f = working();
  pension_contributions(f);
  // Occupational 80 and personal 48: 128 against a limit of 100.
  const double factor = 100.0 / 128.0;
  EXPECT_NEAR(f.s.op_contribution_total, 80 * factor, 1e-12);
  EXPECT_NEAR(f.s.pp_contribution_total, 48 * factor, 1e-12);
  EXPECT_NEAR(f.s.op_employee_contribution, 50 * factor, 1e-12);
  EXPECT_NEAR(f.s.pp_employee_contribution, 32 * factor, 1e-12);
}

TEST_F(Contributions, AfterReceiptNoneArePaidUnlessAllowedThenInAnnuityUnits) {
  store().prec(1, 1) = 24;
  // The amount left behind shows that the cells are cleared even when no contribution is due. The
  // accrual must be zeroed on that path too, with the earnings-related pension switched on.
  store().OPcont(1, 4) = 7;  // left from an earlier attempt
  ForwardStep f = working();
  PO()(23) = 1;
  pension_contributions(f);
  EXPECT_EQ(store().OPcont(1, 4), 0);
  EXPECT_EQ(store().PPcont(1, 4), 0);
  EXPECT_EQ(f.s.cp2_accrual, 0);
  PP()(59) = 1;
  ForwardStep allowed = working();
  pension_contributions(allowed);
  // After receipt a contribution buys annuity units at the price of 8, so 80 is stored as 10
  // instead of the 8 pot units it would be before.
  EXPECT_DOUBLE_EQ(store().OPcont(1, 4), 80.0 / 8);
}

TEST_F(Contributions, AnAttemptBelowTheThresholdsKeepsNoEarlierAmount) {
  store().OPcont(1, 4) = 7;
  store().PPcont(1, 4) = 5;
  ForwardStep f = working();
  // Earnings of 50 miss both thresholds of 100, so no new amount is written over the 7 and 5, and
  // only an explicit reset can remove them.
  f.s.labour_income = f.s.ref_earnings = 50;
  pension_contributions(f);
  EXPECT_EQ(store().OPcont(1, 4), 0);
  EXPECT_EQ(store().PPcont(1, 4), 0);
  EXPECT_EQ(f.s.op_contribution_total, 0);
}

TEST_F(Contributions, ANegativeContributionStops) {
  // The personal base becomes 1000 - 2000 = -1000 while earnings still pass the threshold, so the
  // personal contribution turns negative and the check has to stop the run.
  PO()(29) = 2000;  // a disregard above earnings
  ForwardStep f = working();
  const auto lines = fatal_lines([&] { pension_contributions(f); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Negative pension contributions generated - error in code");
}

TEST_F(Contributions, ParticipationComparesTheUnitRateWithTheDefault) {
  PO()(20) = 1;
  for (double r : {0.03, 0.05}) {
    work.unit_contribution_rate(1) = r;
    ForwardStep f = working();
    // Set by hand because the contributions, which record this rate, are not run here. The result
    // goes to the next column.
    f.s.default_contribution_rate = 0.04;
    contribution_scheme_participation(f);
    EXPECT_EQ(store().dppart(1, 5), r >= 0.04 ? 1.0 : 0.0);
  }
}

TEST(PensionValues, IncomeGrowthAndCharges) {
  PensionFixture t;
  t.PO()(36) = 0.05;
  t.PO()(164) = 0.02;
  t.factors(1) = 1.03;
  ForwardStep f = t.step();
  f.s.op_value = 100;
  f.s.pp_value = 200;
  pension_income(f);
  EXPECT_EQ(t.store().peninc(1, 4), 0);
  grow_pension_values(f);
  // Before receipt the two pots grow by different returns: the occupational by the period's factor
  // 1.03, the personal by its own rate of 0.05.
  EXPECT_DOUBLE_EQ(f.s.op_value, 103);
  EXPECT_DOUBLE_EQ(f.s.pp_value, 210);
  // With categories the pot's charge comes off the return; with stochastic
  // returns the pot grows log-normally around it.
  t.PO()(14) = 1;
  t.store().PPcr(1, 4) = 2;
  t.PO()(125) = 0.01;
  t.PO()(15) = 1;
  t.PO()(37) = 0.2;
  t.job().options.ExpectationOptions(8) = 1.05;
  t.job().options.ExpectationOptions(9) = 0.1;
  t.job().derived.MacroYearSeries(1)(11) = 1.155;
  ForwardStep s = t.step();
  s.s.pp_value = 200;
  grow_pension_values(s);
  // The realised return is standardised in logs: ln(1.155 / 1.05) / 0.1 is about 0.953. The charge
  // lowers the growth factor from 1.05 to 1.04, and the 0.02 taken off is half of 0.2 squared,
  // which keeps the mean of the log-normal growth at 1.04. The pot ends near 246.7.
  const double z = (std::log(1.155) - std::log(1.05)) / 0.1;
  EXPECT_DOUBLE_EQ(s.s.pp_value, 200 * std::exp(z * 0.2 + std::log(1.04) - 0.02));
  // In payment: the annuities of the receipt age, and their growth.
  t.store().prec(1, 1) = 25;
  t.store().OPpen(1, 4) = 5;
  ForwardStep paid = t.step();
  paid.s.op_value = 7;
  paid.s.pp_value = 1;
  pension_income(paid);
  // At the receipt age income comes from the context, 7 + 1, because the store still holds the pot
  // from before conversion. One year on it comes from the stored pension, 5, whatever the context
  // holds.
  EXPECT_EQ(t.store().peninc(1, 4), 8);
  grow_pension_values(paid);
  EXPECT_DOUBLE_EQ(paid.s.op_value, 7 * 1.02);
  t.store().prec(1, 1) = 24;
  pension_income(paid);
  EXPECT_EQ(t.store().peninc(1, 4), 5);
}

TEST(PensionValues, BoundTestsScaleContributionsToLandOnTheBound) {
  // With a bound of 100, a pot of 90 has room for 10 of the 20, so contributions are halved and
  // the employee part falls from 4 to 2. A pot of 120 has no room, and both go to 0.
  struct Case {
    double op, opcont, op_after, opcont_after;
  } cases[] = {
      {50, 20, 70, 20},    // below: added
      {90, 20, 100, 10},   // would pass: scaled to land on the bound
      {120, 20, 100, 0},   // already above: none, cut to the bound
  };
  for (const Case& c : cases) {
    PensionFixture t;
    ForwardStep f = t.step();
    f.s.op_pot_bound = 100;
    f.s.pp_pot_bound = 1e9;
    f.s.op_value = c.op;
    f.s.op_employee_contribution = 4;
    t.store().OPcont(1, 4) = c.opcont;
    pension_bound_tests(f);
    EXPECT_DOUBLE_EQ(f.s.op_value, c.op_after) << c.op;
    EXPECT_DOUBLE_EQ(t.store().OPcont(1, 4), c.opcont_after) << c.op;
    EXPECT_DOUBLE_EQ(t.store().ppc(1, 4), 4 * c.opcont_after / c.opcont) << c.op;
  }
}

TEST(PensionValues, BoundTestsCountTheStatePensionAndTheAnnuitiesInPayment) {
  PensionFixture t;
  t.job().settings.pension_state_mode = 3;
  // The table covers every age index and seven pensionable-age rules, so the lookup finds a factor
  // whichever rule the unit has.
  t.job().pension_revaluation_factors.resize(t.job().settings.age_count, 7);
  t.job().pension_revaluation_factors.fill(2.0);
  ForwardStep f = t.step();
  f.s.op_pot_bound = 100;
  f.s.pp_pot_bound = 50;
  f.s.cp2_value = 15;  // worth 30
  f.s.op_value = 60;
  f.s.pp_value = 45;
  t.store().OPcont(1, 4) = 20;
  t.store().PPcont(1, 4) = 10;
  f.s.pp_employee_contribution = 2;
  pension_bound_tests(f);
  // The state pension takes up room under the bound but is not added to the pot: 60 + 30 leaves 10
  // for contributions, and the pot ends at 70, not 100.
  EXPECT_DOUBLE_EQ(f.s.op_value, 70);  // 60 + 30 + 20 passes 100 by 10
  EXPECT_DOUBLE_EQ(t.store().OPcont(1, 4), 10);
  EXPECT_DOUBLE_EQ(f.s.pp_value, 50);  // the personal pot: 45 + 10 scaled to 5
  EXPECT_DOUBLE_EQ(t.store().PPcont(1, 4), 5);
  EXPECT_DOUBLE_EQ(t.store().ppc(1, 4), 1);
  // In payment one bound holds both annuities.
  t.store().prec(1, 1) = 24;
  t.job().settings.pension_state_mode = 1;
  ForwardStep paid = t.step();
  paid.s.op_pot_bound = 100;
  paid.s.op_value = 70;
  paid.s.pp_value = 40;
  paid.s.pp_employee_contribution = 3;
  pension_bound_tests(paid);
  // The annuities total 110 and are cut to 100, held in the occupational value with the personal
  // one emptied. No room remains, so the contributions left by the first call are cleared.
  EXPECT_EQ(paid.s.op_value, 100);
  EXPECT_EQ(paid.s.pp_value, 0);
  EXPECT_EQ(t.store().OPcont(1, 4), 0);
  EXPECT_EQ(t.store().PPcont(1, 4), 0);
  EXPECT_EQ(t.store().ppc(1, 4), 0);
}

TEST(PensionPots, CategoryDrawByWageBand) {
  // Shares are scaled by p and accumulated. In band 1 the limits are 0.1, 0.25, 0.35 and 0.4, and
  // category 5 takes the rest up to 0.5, so a draw of 0.20 gives 2 and 0.45 gives 5. In band 3
  // there are no shares, and a draw below 0.1 falls straight through to 5.
  struct Case {
    double wage, u, category, dppart;
  } cases[] = {
      {50, 0.05, 1, 0.1},   // band 1, shares 0.2, 0.3, ... of p 0.5
      {50, 0.20, 2, 0.2},
      {50, 0.45, 5, 0.5},
      {50, 0.60, 3, -1},    // above p: the category stays
      {150, 0.15, 2, 0.2},  // band 2 (p 1): shares 0.1, 0.1
      {500, 0.05, 5, 0.5},  // band 3 (p 0.1): no shares
  };
  for (const Case& c : cases) {
    PensionFixture t;
    OptionRecord& PO = t.PO();
    PO(14) = 1;
    PO(64) = 100;
    PO(70) = 200;
    PO(65) = 0.2, PO(66) = 0.3, PO(67) = 0.2, PO(68) = 0.1;
    PO(71) = 0.1, PO(72) = 0.1;
    PO(83) = 0.5, PO(84) = 1, PO(85) = 0.1;
    for (int k = 1; k <= 5; ++k) PO(86 + k) = 0.1 * k;
    t.store().PPcr(1, 4) = 3;
    // The marker of -1 tells an untouched participation cell from one that was written: a draw
    // above p must keep category 3 and leave this cell alone.
    t.store().dppart(1, 5) = -1;
    t.job().innovations.pension_rate_category_draws(1, 7) = c.u;
    ForwardStep f = t.step();
    f.s.earnings_index = 1;
    next_contribution_category(f, c.wage);
    EXPECT_EQ(t.store().PPcr(1, 5), c.category) << c.wage << " " << c.u;
    EXPECT_DOUBLE_EQ(t.store().dppart(1, 5), c.dppart) << c.wage << " " << c.u;
  }
}

TEST(PensionPots, NextValuesKeepTheCategoryAndEndFixedTermAnnuities) {
  PensionFixture t;
  t.store().PPcr(1, 4) = 4;
  t.set_age(28);
  // The fixed term is switched on with its end at age 29, so at 28 the annuities must still be
  // carried into the next column.
  t.PO()(157) = 1;
  t.PO()(158) = 29;
  ForwardStep f = t.step();
  f.s.op_value = 6;
  f.s.pp_value = 7;
  next_pension_values(f);
  EXPECT_EQ(t.store().PPcr(1, 5), 4);
  EXPECT_EQ(t.store().OPpen(1, 5), 6);
  EXPECT_EQ(t.store().PPpen(1, 5), 7);
  t.set_age(29);  // the age index of PensionOptions element 158
  ForwardStep ends = t.step();
  ends.s.op_value = 6;
  ends.s.pp_value = 7;
  next_pension_values(ends);
  EXPECT_EQ(t.store().OPpen(1, 5), 0);
  EXPECT_EQ(t.store().PPpen(1, 5), 0);
}

TEST(PensionPots, NextPotsWithinBoundsAndCapsAndTheirValue) {
  PensionFixture t;
  // Only the cap of 30 can bind here. The occupational pot of 40 passes its bound of 100 and stops
  // at the cap, while the personal pot of 70 is cut by its bound of 60.
  t.PO()(39) = 1e9, t.PO()(40) = 30, t.PO()(41) = 1e9;
  t.job().settings.pension_state_mode = 1;
  t.bounds(kUpperNext + 8) = 5;
  t.store().cp2(1, 5) = 9;
  t.store().OPpen(1, 5) = 40;
  t.store().PPpen(1, 5) = 70;
  ForwardStep f = t.step();
  f.s.op_pot_bound = 100;
  f.s.pp_pot_bound = 60;
  bound_next_pension_pots(f);
  EXPECT_EQ(t.store().OPpen(1, 5), 30);
  EXPECT_EQ(t.store().PPpen(1, 5), 60);
  EXPECT_EQ(t.store().cp2(1, 5), 5);
  pension_values_for_wealth(f);
  // Before receipt a pot is valued at the unit price of 10, whatever the age.
  EXPECT_EQ(t.store().OPpenb(1, 5), 300);
  EXPECT_EQ(t.store().PPpenb(1, 5), 600);
  // In payment the personal annuity takes what the occupational one leaves,
  // valued at the next age's and year's price.
  t.store().prec(1, 1) = 25;
  t.store().OPpen(1, 5) = 25;
  t.store().PPpen(1, 5) = 90;
  // One step on from age index 6 and year index 11. The annuities of 25 and 30 are then worth 75
  // and 90.
  t.job().derived.AgeYearDemographicProfiles(2)(7, 12) = 3;
  bound_next_pension_pots(f);
  EXPECT_EQ(t.store().OPpen(1, 5), 25);
  EXPECT_EQ(t.store().PPpen(1, 5), 30);  // min(100 - 25, cap 30)
  pension_values_for_wealth(f);
  EXPECT_EQ(t.store().OPpenb(1, 5), 75);
  EXPECT_EQ(t.store().PPpenb(1, 5), 90);
}

TEST(PensionPots, AtTheLastAgeAnAnnuityOfAnAdultGoneNextPeriodIsWorthNothing) {
  PensionFixture t;
  t.set_age(30);  // the last age of the life course
  t.store().prec(1, 1) = 27;
  t.store().OPpen(1, 5) = 4;
  t.store().OPpenb(1, 5) = -1;
  // Age 0 marks an adult who is gone. The next age index, 12, lies beyond the table, so the value
  // has to be set to 0 without looking up a price; the -1 above shows that the cell is written.
  t.store().age(1, 5) = 0;
  ForwardStep f = t.step();
  pension_values_for_wealth(f);
  EXPECT_EQ(t.store().OPpenb(1, 5), 0);
  // An adult still present would need a price the table does not hold.
  t.store().age(1, 5) = 31;
  const auto lines = fatal_lines([&] { pension_values_for_wealth(f); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "the annuity price of age index 12 in year 2011 is asked for by the forward step of "
            "row 1,");
}

TEST(PensionValues, AStochasticPotWithoutARiskyReturnStops) {
  PensionFixture t;
  t.PO()(15) = 1;
  t.job().options.ExpectationOptions(8) = 1.05;
  t.job().options.ExpectationOptions(9) = 0.1;
  // The other inputs are valid, so the stop can only come from this return, whose logarithm does
  // not exist.
  t.job().derived.MacroYearSeries(1)(11) = -999;  // no value in 2010
  ForwardStep f = t.step();
  const auto lines = fatal_lines([&] { grow_pension_values(f); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "positive values were expected");
}

TEST(PensionPots, TheLastColumnHeldGetsNoNextValues) {
  PensionFixture t;
  // The step is moved to the last column, whose age cell must then be filled. Pensions, bounds and
  // switches are set as well, so that a procedure that failed to return early would have something
  // to write.
  t.g = t.years;
  t.store().age(1, t.g) = 25;
  ForwardStep f = t.step();
  f.s.op_value = 6;
  f.s.pp_value = 7;
  t.PO()(14) = 1;
  t.PO()(20) = 1;
  f.s.op_pot_bound = f.s.pp_pot_bound = 100;
  next_contribution_category(f, 1.0);
  next_pension_values(f);
  bound_next_pension_pots(f);
  pension_values_for_wealth(f);
  contribution_scheme_participation(f);
  // Whole arrays are compared, since a write past the last column could land in another row or
  // column instead of the expected cell.
  for (const StoreArray2* a : {&t.store().OPpen, &t.store().PPpen, &t.store().OPpenb,
                               &t.store().PPpenb, &t.store().PPcr, &t.store().dppart})
    for (int r = 1; r <= t.rows; ++r)
      for (int c = 1; c <= t.years; ++c) EXPECT_EQ((*a)(r, c), 0.0);
}

}  // namespace
