/*
 * Runs TAX_PREP on one richly set unit and compares the input vector with hand values, first as a
 * whole and then branch by branch. FixtureUnit owns the job, the arguments and the result vector;
 * a test changes options or arguments, calls build() and reads the result through e(). Changes
 * pile up within a test, because build() itself resets nothing, so the order of steps matters
 * where one unit is built several times. Cases that must not influence each other construct a
 * fresh unit.
 */
#include "decisions/budget/tax_input_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "decisions/budget/tax_interface_test_job.h"

namespace {

// A couple aged 45 in 2025 with two child groups (aged 3 and 15), split
// amounts, pension contributions, a tax residual and health states from the
// derived distribution; prices of 2020 converted to those of 2022 (pf = 1.1).
struct FixtureUnit : TaxInterfaceTestJob {
  std::vector<double> group_a{1.0, 1.0};
  std::vector<double> group_b{0.5, 0.25};
  std::vector<int> group_ages{3, 15};
  TaxPrepArguments in;
  // The sentinel -7 tells an element that was never written from one written as zero.
  std::vector<double> inputs = std::vector<double>(kTaxInputCount, -7.0);
  double committed = -1.0;

  FixtureUnit() {
    JobOptions& o = options();
    job.settings.child_group_count = 2;
    o.PolicyParameters(9) = 2022;
    tables().MacroYearSeries(6)(year_idx(2020)) = 100.0;
    tables().MacroYearSeries(6)(year_idx(2022)) = 110.0;
    // Each series gets its own values in both years, so a swapped column or year shows up: series
    // 5 gives 2.5 / 1.5 in element 109, while series 8 and 9 supply the rent index 2.8 and the
    // childcare index 2.9.
    for (int c = 5; c <= 9; ++c) {
      tables().FinancialYearTable(year_idx(2022), c) = 1.0 + 0.1 * c;
      tables().FinancialYearTable(year_idx(2025), c) = 2.0 + 0.1 * c;
    }
    o.ModelOptions(18) = 1.0;  // couples' amounts split
    o.PolicyParameters(17) = 0.4;
    o.PolicyParameters(18) = 0.3;
    o.PolicyParameters(7) = 1.0;  // health states from the distribution
    o.ModelOptions(62) = 1.0;     // by education
    o.HealthOptions(1) = 3.0;
    o.HealthOptions(9) = 1.0;
    // Three health states need a wider table than the one-state base fixture. The three shares sum
    // to 1 and come back unchanged in elements 87 to 89.
    tables().HealthTransitionFirstTable.resize(kAges, 3, 3, 3);
    tables().HealthTransitionFirstTable(age_idx(45), 1, 3, 3) = 0.7;
    tables().HealthTransitionFirstTable(age_idx(45), 2, 3, 3) = 0.2;
    tables().HealthTransitionFirstTable(age_idx(45), 3, 3, 3) = 0.1;
    tables().TaxResidualProfiles(2)(age_idx(45), year_idx(2025)) = 5.0;
    o.EconomyOptions(9) = 0.02;
    o.EconomyOptions(21) = 30.0;   // full-time childcare, ages 3 and 4
    o.HousingParameters(2) = 1e9;  // nobody owns
    // With nobody owning, the unit pays rent, which the next three values place: 80 and 120 are
    // its bounds and 1000 is the income at which the upper one is reached.
    o.HousingParameters(139) = 80.0;
    o.HousingParameters(147) = 120.0;
    o.HousingParameters(150) = 1000.0;
    // Unequal band values make the interpolation by age visible: at 45 the factor is 0.45 x 30 +
    // 0.55 x 40 = 35.5.
    for (int column = 1; column <= 7; ++column)
      tables().CommittedExpenditureBandFactors(year_idx(2025), column) = 10.0 * column;
    tables().FinancialYearTable(year_idx(2025), 10) = 1.0;
    o.schedules.column9(age_idx(45)) = 0.25;
    o.schedules.column12(age_idx(45)) = 0.8;

    in.age = 45;
    in.year = 2025;
    in.pension_age = 67;
    in.state_pension_addition_single = 3.0;
    in.state_pension_addition_couple = 4.0;
    in.liquid_wealth = 100.0;
    in.isa_balance = 2.0;
    in.isa_contribution = 1.5;
    in.earnings1 = 300.0;
    in.earnings2 = 200.0;
    in.pension_income = 20.0;
    in.state_pension_income = 10.0;
    in.wealth_return_factor = 1.03;
    in.employee_contribution1 = 10.0;
    in.total_contribution1 = 15.0;
    in.employment1 = 1.0;
    in.employment2 = 1.0;
    in.education = 1.0;
    in.adults = 2.0;
    in.children = 2.0;
    in.ni_switch = 1;
    in.tax_residual_switch = 1;
    in.takeup_draw = 0.25;
    in.other_income = 6.0;
    in.self_employment = 1.0;
    in.child_values_a = group_a;
    in.child_values_b = group_b;
    in.child_ages = group_ages;
  }
  void build(const TaxPrepOptional& optional = {}) {
    TAX_PREP(job, in, inputs, committed, optional);
  }
  // Elements are numbered from 1 as in the library's argument list, so element k sits at k - 1.
  double e(int k) const { return inputs[k - 1]; }
};

}  // namespace

// Covers the complete vector in one comparison, so a value landing in a wrong element fails twice:
// where it is missing and where it is not expected.
TEST(TaxInputBuilder, FixtureUnitMatchesHandBuiltVector) {
  FixtureUnit t;
  t.build();
  const double pf = 1.1;
  // Wealth 100 weekly units, a quarter housing equity, the rest split 0.6 / 0.4.
  const double H = 25.0, W1 = 45.0, W2 = 30.0, X = 0.03;
  // One room for the child aged 3 (truncated 0.5) plus one for the child aged 15.
  // Earnings and pensions per adult-equivalent place the rent between its bounds.
  const double q = (500.0 + 30.0) / ((2.0 - 1.0 + 1.0) * 0.5 + 1.0 + 0.3 * 1.0);
  // q is 530 / 2.3 = 230.4, so the rent lies 23% of the way from 80 to 120, at 89.2, and the index
  // takes it to about 249.8.
  const double rent = ((1.0 - q / 1000.0) * 80.0 + q / 1000.0 * 120.0) * 2.8;  // rent index
  // One child aged 3, both adults at the full-time code 1; childcare index 2.9.
  const double childcare = 30.0 * 2.9;
  // One slot more than the vector lets x[k] stand for element k. Elements not assigned below are
  // expected to be exactly zero, not left at the sentinel.
  std::array<double, kTaxInputCount + 1> x{};
  x[1] = 1.0, x[2] = 1.0;
  x[3] = pf * 300.0, x[4] = pf * 200.0;
  // Stocks of wealth are scaled by 52 and by pf, while weekly flows such as earnings take pf
  // alone: 52 x 1.1 x 45 = 2574 here against 1.1 x 300 = 330 for earnings.
  x[5] = 52.0 * pf * W1, x[6] = 52.0 * pf * W2;
  x[7] = pf * X * W1, x[8] = pf * X * W2;
  x[9] = X;
  x[10] = 0.6;
  x[11] = pf * 0.6 * 10.0, x[12] = pf * 0.4 * 10.0;  // scheme 1 relieved at source
  // Pension income is split by PolicyParameters 18 (0.7 / 0.3), wealth and contributions by
  // element 17 (0.6 / 0.4); the different shares show which one was applied.
  x[15] = pf * 0.7 * 20.0, x[16] = pf * 0.3 * 20.0;
  x[17] = 0.6;
  x[18] = 1.0;
  x[19] = 2.0, x[20] = 2.0;
  x[21] = 1.0;
  x[22] = 1.0;
  x[23] = pf * 5.0;
  x[24] = 67.0;
  x[27] = 52.0 * pf * 2.0;
  x[28] = pf * 1.5;
  x[29] = pf * 6.0;
  // The equity is passed on although nobody owns: element 30 is 1430 while the ownership element
  // 32 stays zero.
  x[30] = 52.0 * pf * H;
  x[34] = 0.25;
  x[35] = 0.8;
  x[37] = 1.0;
  x[38] = pf * childcare;
  x[39] = pf * rent;
  // A child group's age selects its slot: values a start at element 41 and values b at element 62,
  // each block covering ages 0 to 20.
  x[41 + 3] = 1.0, x[41 + 15] = 1.0;
  x[62 + 3] = 0.5, x[62 + 15] = 0.25;
  x[85] = 1.0;
  x[86] = -999.0 * pf;
  x[87] = 0.7, x[88] = 0.2, x[89] = 0.1;
  x[97] = 1.0;
  x[107] = pf * 0.7 * 10.0, x[108] = pf * 0.3 * 10.0;
  for (int c = 5; c <= 9; ++c) x[104 + c] = (2.0 + 0.1 * c) / (1.0 + 0.1 * c);
  x[114] = std::pow(1.02, 5);
  x[115] = pf * 3.0, x[116] = pf * 4.0;
  for (int k = 1; k <= kTaxInputCount; ++k)
    EXPECT_NEAR(t.e(k), x[k], 1e-9 * std::max(1.0, std::abs(x[k]))) << "element " << k;
  // Age 45: bands 3 and 4 at weight 0.55; one child counted at 0.3.
  EXPECT_NEAR(t.committed, (0.3 + 1.0 + 0.5 * 3.0) * 35.5, 1e-9);
}

TEST(TaxInputBuilder, TaxResidualTableByUnitKind) {
  // Table 1 holds single adults and units whose amounts are not split, table 2
  // couples whose amounts are split.
  struct Case {
    const char* name;
    double adults;
    double split_option;  // ModelOptions element 18
    double residual;
  };
  const Case cases[] = {{"split couple", 2.0, 1.0, 5.0},
                        {"single adult", 1.0, 1.0, 7.0},
                        {"couple not split", 2.0, 0.0, 7.0}};
  for (const Case& c : cases) {
    FixtureUnit t;
    // The constructor put 5 into table 2, so 7 in table 1 makes the result name the table that was
    // read: 7.7 or 5.5 after the price factor.
    t.tables().TaxResidualProfiles(1)(t.age_idx(45), t.year_idx(2025)) = 7.0;
    t.in.adults = c.adults;
    t.options().ModelOptions(18) = c.split_option;
    t.build();
    EXPECT_NEAR(t.e(23), 1.1 * c.residual, 1e-9) << c.name;
  }
}

// The values 0.04 and 0.05 enclose the floor from both sides; the accepted one must reach element
// 19 unrounded.
TEST(TaxInputBuilder, NumberOfAdultsBelowTheFloorStops) {
  FixtureUnit t;
  t.in.adults = 0.04;
  EXPECT_EQ(
      fatal_lines([&] { t.build(); }),
      std::vector<std::string>{"problem in evaluating number of adults to pass to tax function"});
  EXPECT_EQ(t.e(1), -7.0);  // nothing computed
  t.in.adults = 0.05;
  t.build();
  EXPECT_EQ(t.e(19), 0.05);
}

TEST(TaxInputBuilder, ChildGroupsBySlotAndTheirAgeChecks) {
  FixtureUnit t;
  // Adding the two groups would give 2.0 and 0.75 in these slots; the expected 1.0 and 0.25 are
  // those of the second group alone.
  t.group_ages = {7, 7};  // the second group of an age replaces the first
  t.in.child_ages = t.group_ages;
  t.build();
  EXPECT_EQ(t.e(41 + 7), 1.0);
  EXPECT_EQ(t.e(62 + 7), 0.25);
  // Only the vector changes from here on. in.child_ages refers to its storage, which stays in
  // place because the number of groups remains two.
  t.group_ages = {21, 30};  // ignored
  t.build();
  for (int k = 41; k <= 82; ++k) EXPECT_EQ(t.e(k), 0.0) << k;
  // A negative age stops the run, unlike one above 20, and the message counts groups from 1.
  t.group_ages = {4, -1};
  const auto lines = fatal_lines([&] { t.build(); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "tax input builder: child group 2 has age -1");
}

TEST(TaxInputBuilder, HealthStatesOfTheUnitAreCheckedIndices) {
  FixtureUnit t;
  // These two options replace the derived distribution of the fixture by the unit's own states,
  // which set a single indicator per adult: elements 87 to 96 for the first and 97 to 106 for the
  // second.
  t.options().ModelOptions(45) = 1.0;
  t.options().HealthOptions(3) = 1.0;
  t.in.health1 = 3.0;
  t.in.health2 = 10.0;
  t.build();
  EXPECT_EQ(t.e(86 + 3), 1.0);
  EXPECT_EQ(t.e(96 + 10), 1.0);
  // Both ends of the range, a NaN and a fraction are covered; 10.5 must be refused rather than
  // rounded. The last two rows give adult 1 a valid state so that the check of adult 2 is reached.
  const struct {
    double h1, h2;
    const char* line;
  } bad[] = {{0.0, 1.0, "tax input builder: health state 0 of adult 1"},
             {11.0, 1.0, "tax input builder: health state 11 of adult 1"},
             {1.0, NAN, "tax input builder: health state nan of adult 2"},
             {1.0, 10.5, "tax input builder: health state 10.5 of adult 2"}};
  for (const auto& c : bad) {
    t.in.health1 = c.h1;
    t.in.health2 = c.h2;
    const auto lines = fatal_lines([&] { t.build(); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.line);
    EXPECT_EQ(lines[1], "expected a health state from 1 to 10");
  }
}

// Exactly one adult is flagged in each row. A health code above HealthOptions 25 rules an adult
// out as carer; if both qualify, the one without work is chosen, and adult 2 when their employment
// is equal.
TEST(TaxInputBuilder, CaringFlags) {
  const struct {
    double adults, h1, h2, emp1, emp2;
    double flag1, flag2;
  } cases[] = {
      {2.0, 2.0, 2.0, 1.0, 1.0, 0.0, 1.0},  // equal codes: adult 2 cares
      {2.0, 2.0, 2.0, 0.0, 1.0, 1.0, 0.0},
      {2.0, 2.0, 5.0, 0.0, 0.0, 1.0, 0.0},  // adult 2 above the threshold
      {2.0, 5.0, 2.0, 0.0, 0.0, 0.0, 1.0},
      {1.0, 2.0, 1.0, 0.0, 0.0, 1.0, 0.0},  // single at or below the threshold
  };
  for (const auto& c : cases) {
    FixtureUnit t;
    t.options().HealthOptions(5) = 1.0;
    t.options().HealthOptions(25) = 2.0;
    t.in.caring = 1.0;
    t.in.adults = c.adults;
    t.in.health1 = c.h1, t.in.health2 = c.h2;
    t.in.employment1 = c.emp1, t.in.employment2 = c.emp2;
    t.build();
    EXPECT_EQ(t.e(83), c.flag1);
    EXPECT_EQ(t.e(84), c.flag2);
  }
  // A single adult with state 3 against the threshold 2 leaves nobody to be the carer, so the
  // build has to stop instead of passing two zero flags.
  FixtureUnit t;
  t.options().HealthOptions(5) = 1.0;
  t.options().HealthOptions(25) = 2.0;
  t.in.caring = 1.0;
  t.in.adults = 1.0;
  t.in.health1 = 3.0;
  EXPECT_EQ(
      fatal_lines([&] { t.build(); }),
      std::vector<std::string>{"allocation problem in identification of health and carer status"});
}

TEST(TaxInputBuilder, PriceBackConversionSwitchAndContributionsAndPairs) {
  FixtureUnit t;
  t.build();
  const std::vector<double> converted = t.inputs;
  // Element 11 governs only the way back of the outputs, so the input vector must stay identical
  // to the last bit.
  t.options().PolicyParameters(11) = 1.0;
  t.build();
  EXPECT_EQ(t.inputs, converted);

  // A total this small counts as no contribution, even though the employee's part is still 10.
  t.in.total_contribution1 = 0.00001;
  t.build();
  for (int k = 11; k <= 14; ++k) EXPECT_EQ(t.e(k), 0.0) << k;

  // Contributions of scheme 1 relieved at the limit: L = 52 / 52 = 1 a week.
  t.options().PolicyParameters(39) = 1.0;
  // The limits are yearly and divided by 52. The 99s would give about 1.9 a week, so reading
  // element 27 or 35 by mistake would miss both expected values, 1 and 3.
  t.options().PolicyParameters(26) = 52.0;
  t.options().PolicyParameters(27) = 99.0;
  t.options().PolicyParameters(34) = 52.0 * 3.0;
  t.options().PolicyParameters(35) = 99.0;
  t.in.total_contribution1 = 10.0;
  t.in.employee_contribution1 = 10.0;
  t.build();
  EXPECT_NEAR(t.e(11), 1.1 * 1.0, 1e-12);  // E1 = min(6, 1)
  EXPECT_NEAR(t.e(13), 1.1 * 3.0, 1e-12);  // N1 = min(6, 3)

  // The optional arguments are passed by address, so these locals must outlive the build calls
  // that use them.
  double flag = 0.0;
  const double amount = 0.5;
  double investment = 0.0;
  TaxPrepOptional optional;
  optional.element118_amount = &amount;
  optional.pair_flag = &flag;
  optional.investment_income = &investment;
  t.build(optional);  // (0.5 - 1)(25 - 1) < 0
  EXPECT_EQ(flag, 1.0);
  EXPECT_NEAR(t.e(118), 52.0 * 1.1 * 0.5, 1e-12);
  EXPECT_NEAR(t.e(119), 52.0 * 1.1 * 25.0, 1e-9);
  EXPECT_NEAR(investment, 0.03 * 75.0, 1e-12);
  // A negative amount means that there is none: the housing element 119 is then zero as well,
  // although the equity of 25 is unchanged.
  const double absent = -0.5;
  optional.element118_amount = &absent;
  t.build(optional);
  EXPECT_EQ(t.e(118), 0.0);
  EXPECT_EQ(t.e(119), 0.0);
}
