#include "simulation/backward/backward_step.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "core/parallel_for.h"
#include "decisions/budget/tax_input_builder.h"
#include "decisions/budget/tax_interface_test_job.h"
#include "population/population_store.h"
#include "simulation/backward/backward_pensions.h"
#include "simulation/backward/backward_step_context.h"
#include "simulation/forward/indirect_taxes.h"
#include "testing/fatal_lines.h"
#include "testing/thread_count.h"

namespace {

// The stand-in for the taxes library: fixed outputs (net income, the three
// committed costs, benefit k worth k, tax k worth 10 k), the inputs of the
// latest call kept when asked, and the calls counted.
struct StubTax {
  double net = 300.0;
  double costs[3] = {10.0, 20.0, 30.0};
  bool keep_inputs = false;
  std::vector<double> last_inputs;
  std::atomic<int> calls{0};
};
StubTax* stub = nullptr;

void stub_tax(const int*, const int*, const int* n_in, const double* in, const int*,
              const double*, const int*, const double*, double* out, const int* n_out) {
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  out[0] = stub->net;
  for (int k = 0; k < 3; ++k) out[1 + k] = stub->costs[k];
  for (int k = 1; k <= 7; ++k) out[4 + k - 1] = k;
  for (int k = 1; k <= 9; ++k) out[11 + k - 1] = 10.0 * k;
  if (stub->keep_inputs) stub->last_inputs.assign(in, in + *n_in);
  ++stub->calls;
}

// A net income that depends on the unit's inputs, for the thread test.
void varying_tax(const int* age, const int*, const int* n_in, const double* in, const int*,
                 const double*, const int*, const double*, double* out, const int* n_out) {
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  double sum = 0.0;
  for (int k = 0; k < *n_in; ++k) sum += in[k] * (k + 1);
  out[0] = 150.0 + *age + std::fmod(std::abs(sum), 97.0);
  out[11] = 0.1 * out[0];
}

constexpr int kRows = 8;
constexpr int kYears = 4;  // columns 1 to 4, the reference period 4
constexpr int kC = 3;      // the period (and target) column of the tests
constexpr int kYear = 2020;

// A small job for the backward step: ages 20 to 100, highest working age 64,
// four years held with the step in column 3 (2020), single adults without
// children, flat prices, the annuity price 8 and the pot unit price 10 in
// every year, wide state bounds, and the stand-in tax routine.
struct BackwardFixture : TaxInterfaceTestJob {
  StubTax tax;
  SimulationWork work;
  UnitPeriodRecord record;
  UnitPeriodFactors factors;
  AgeStateBounds bounds;

  BackwardFixture() {
    JobOptions& o = options();
    o.ModelOptions(5) = 64;
    o.SinglesParameters(8) = 0.4;
    o.SinglesParameters(9) = 0.4;
    o.SinglesParameters(5) = 0.05;
    o.CouplesParameters(8) = 0.8;
    o.CouplesParameters(15) = 0.8;
    o.CouplesParameters(11) = 0.5;
    o.CouplesParameters(12) = 0.5;
    o.CouplesParameters(10) = 1.0;
    o.SinglesParameters(1) = 0.9;
    o.CouplesParameters(1) = 0.9;
    for (int e : {39, 40, 41}) o.PensionOptions(e) = 1e6;
    o.StatePensionOptions(6) = 50;
    o.ExpectationOptions(11) = 1.0;
    for (Vec1<double>* column : {&o.schedules.column1, &o.schedules.column2,
                                 &o.schedules.column16, &o.schedules.column17})
      column->resize(kAges);
    o.schedules.column1.fill(0.3);
    o.schedules.column16.fill(0.5);
    o.schedules.column17.fill(0.5);
    DerivedParameters& d = tables();
    const double series[10] = {0, 1.05, 1.0, 1.01, 0.0, 0.0, 1.0, 1.2, 1.2, 1.2};
    for (int k : {1, 2, 3, 4, 5, 7, 8, 9}) {
      d.MacroYearSeries(k).resize(kSeriesYears);
      d.MacroYearSeries(k).fill(series[k]);
    }
    d.AgeYearDemographicProfiles(2).resize(kAges, kSeriesYears);
    d.AgeYearDemographicProfiles(2).fill(8.0);
    job.settings.pension_scale_value = 10.0;
    job.settings.tax_schedule_rows = kTaxScheduleRows;
    o.TaxScheduleTable.resize(kTaxScheduleRows, 3);
  }

  // Allocates the store under the options set so far and fills row `row`
  // as a single adult aged `age` in column 3, the receipt age 65.
  void allocate() {
    PopulationStore& s = job.population;
    s.years_held = kYears;
    s.reference_period = kYears;
    allocate_population_characteristics(job, kRows, kYears);
    s.unit_count = kRows;
    Innovations& in = job.innovations;
    for (Array2<double>* a : {&in.take_up_draws, &in.home_ownership_draws, &in.mortgage_draws,
                              &in.wage_shocks, &in.pension_rate_category_draws}) {
      a->resize(kRows, kAges);
      a->fill(0.5);
    }
    work.inheritance_trial_flags.resize(kRows);
    work.inheritance_trial_flags.fill(1);
    work.unit_contribution_rate.resize(kRows);
    work.child_group_age_offsets.resize(1);
    work.child_group_age_offsets.fill(99);
    work.tax_routine = stub_tax;
    stub = &tax;
    for (int r = 1; r <= kRows; ++r) set_unit(r, 40);
    bounds.values.fill(-999);
    bounds(kLowerNow + 1) = 0.0;
    bounds(kUpperNow + 1) = 1e6;
    bounds(kLowerNow + 2) = 0.01;
    bounds(kUpperNow + 2) = 1e4;
    for (int dim : {5, 6, 8, 9}) bounds(kUpperNow + dim) = 1e6;
    factors(1) = 1.04;
    factors(2) = 1.02;
    factors(3) = 1.05;
    factors(6) = 1.1;
  }
  ~BackwardFixture() { stub = nullptr; }

  void set_unit(int row, int age) {
    PopulationStore& s = job.population;
    s.psnno(row) = row;
    s.bcohort(row) = 1;
    s.prec(row, 1) = 65;
    for (int j = 1; j <= 5; ++j) s.inherit_age(row, j) = 999;
    for (int col = 1; col <= kYears; ++col) {
      s.age(row, col) = age + col - kC;
      s.ben_unit(row, col) = row;
      s.na(row, col) = 1;
      s.nk(row, col) = 0;
    }
    s.w(row, kC + 1) = 1000.0;
    s.humcap(row, kC + 1) = 20.0;
    s.cons(row, kC) = 150.0;
    s.emp1(row, kC) = 1.0;
  }

  void set_age(int age) {
    record = {};
    record(3) = age;
    record(6) = kYear;
    record(7) = kYear - 2020;
    record(10) = 65;
    record(11) = 1;
    record(13) = 70;
    record(14) = 75;
    record(15) = 68;
    work.age_index = age_idx(age);
  }

  void step(int row = 1) { simulate_bu_backward_step(job, work, row, kC, kC, record, factors, bounds); }
  PopulationStore& s() { return job.population; }
};

TEST(BackwardStep, RetiredUnitNeedsNextWealthPlusSpendingLessIncomeAndStoresTheYear) {
  BackwardFixture f;
  JobOptions& o = f.options();
  o.EmploymentOptions(8) = 1;
  o.ModelOptions(11) = 1;    // occupational pots
  o.PensionOptions(156) = 1;  // annuities in payment
  o.PensionOptions(164) = 0.25;
  o.PensionOptions(21) = 1;  // first tier
  o.PensionOptions(95) = 30;
  o.PensionOptions(93) = 100;
  o.PensionOptions(94) = 150;
  o.PensionOptions(122) = 10;
  o.PensionOptions(23) = 1;  // second tier
  o.PensionOptions(110) = 0.1;
  f.allocate();
  f.set_unit(1, 70);
  f.set_age(70);
  PopulationStore& s = f.s();
  s.OPpen(1, 4) = 5.0;
  s.cp1(1, 4) = 30.0;
  s.cp2(1, 4) = 22.0;
  f.tax.keep_inputs = true;
  f.step();

  EXPECT_EQ(f.tax.calls, 3);
  EXPECT_EQ(s.comexot(1, kC), 0.0);
  EXPECT_EQ(s.hsguret(1, kC), 0.0);
  EXPECT_DOUBLE_EQ(s.w(1, kC), 1000.0 + 150.0 + 60.0 - 300.0);
  EXPECT_EQ(s.ret(1, kC), 1.0);
  EXPECT_DOUBLE_EQ(s.net(1, kC), 300.0);
  EXPECT_DOUBLE_EQ(s.taxagg(1, kC), 280.0);
  EXPECT_DOUBLE_EQ(s.nic(1, kC), 80.0);
  EXPECT_DOUBLE_EQ(s.benagg(1, kC), 28.0);
  EXPECT_DOUBLE_EQ(s.tax(1, kC, 7), 70.0);
  EXPECT_DOUBLE_EQ(s.OPpen(1, kC), 4.0);          // 5 / 1.25
  EXPECT_DOUBLE_EQ(s.peninc(1, kC), 4.0);
  EXPECT_DOUBLE_EQ(s.cp2(1, kC), 20.0);           // 22 / 1.1
  EXPECT_DOUBLE_EQ(s.cp1(1, kC), 30.0);
  EXPECT_DOUBLE_EQ(s.cpinc(1, kC), 20.0 + 100.0 * 1.1);  // full record at rate 93, uprated
  EXPECT_DOUBLE_EQ(s.OPpenb(1, kC), 4.0 * 8.0);            // annuity in payment
  EXPECT_DOUBLE_EQ(s.w2(1, kC), 910.0 + 32.0);
  EXPECT_GT(s.ninvinc(1, kC), 0.0);  // returns on the wealth requirement
  EXPECT_DOUBLE_EQ(s.prett(1, kC), 4.0 + s.hsgrret(1, kC) + s.ninvinc(1, kC));

  // The tax input: no earnings, contributions or employment, whatever emp1 holds.
  TaxPrepArguments in;
  in.age = 70;
  in.year = kYear;
  in.pension_age = 65;
  in.liquid_wealth = 910.0;  // the wealth requirement of the earlier passes
  in.pension_income = 4.0;
  in.state_pension_income = 130.0;
  in.wealth_return_factor = 1.01;
  in.housing_return_factor = 1.0;
  in.adults = 1.0;
  in.tax_residual_switch = 1;
  in.takeup_draw = in.ownership_draw = in.mortgage_draw = 0.5;
  std::vector<double> children(1, 0.0);
  std::vector<int> ages(1, 99);
  in.child_values_a = children;
  in.child_values_b = children;
  in.child_ages = ages;
  std::vector<double> expected(kTaxInputCount);
  double other = 0.0, inheritance = 0.0;
  TaxPrepOptional optional;
  optional.element117_amount = &inheritance;
  TAX_PREP(f.job, in, expected, other, optional);
  EXPECT_EQ(f.tax.last_inputs, expected);
}

// A unit in debt, its debt ceiling far away, is taxed at the borrowing rate
// without debt (financial item 4, 3%), not the rate at the ceiling (item 5,
// 8%), as the forward step and the solver's rules are: the rate on its wealth
// is tax input 9.
TEST(BackwardStep, ADebtorPaysTheRateWithoutDebt) {
  BackwardFixture f;
  f.options().ExpectationOptions(13) = 1e9;
  DerivedParameters& d = f.tables();
  d.MacroYearSeries(4).fill(0.08);  // item 5
  d.MacroYearSeries(5).fill(0.03);  // item 4
  f.allocate();
  f.set_unit(1, 70);
  f.set_age(70);
  f.bounds(kLowerNow + 1) = -1e6;
  f.s().w(1, kC + 1) = -2000.0;
  f.tax.keep_inputs = true;
  f.step();
  EXPECT_LT(f.s().w(1, kC), 0.0);
  ASSERT_GE(f.tax.last_inputs.size(), 9u);
  EXPECT_NEAR(f.tax.last_inputs[8], 0.03, 1e-6);
}

TEST(BackwardStep, LastWorkingAgeTakesTheWorkingBranchAndKeepsHumanCapital) {
  struct Case {
    int age;
    bool working;
  };
  for (const Case c : {Case{64, true}, Case{65, false}}) {
    BackwardFixture f;
    f.allocate();
    f.set_unit(1, c.age);
    f.set_age(c.age);
    f.s().humcap(1, kC) = 7.0;
    f.step();
    // At the last working age human capital is taken as it stands, unclamped.
    EXPECT_EQ(f.s().humcap(1, kC), 7.0) << c.age;
    const double wage = 7.0 * 1.2;  // the wage level of the year
    EXPECT_DOUBLE_EQ(f.s().labinc(1, kC), c.working ? wage : 0.0) << c.age;
    EXPECT_DOUBLE_EQ(f.s().leis(1, kC), c.working ? 1.0 - 0.4 - 0.05 : 0.0) << c.age;
  }
}

TEST(BackwardStep, IndirectTaxesOfTheLastPassEnterTheRequirement) {
  BackwardFixture f;
  JobOptions& o = f.options();
  o.IndirectTaxParameters(1) = 1;
  o.IndirectTaxParameters(5) = 0.2;   // standard rate
  o.IndirectTaxParameters(30) = 0.5;  // constant share of the first item
  o.SimulationFrameOptions(62) = 1;   // spending from the consumption share
  f.allocate();
  f.set_unit(1, 70);
  f.set_age(70);
  f.work.reduced_form.consumption_ratio.resize(kRows);
  f.work.reduced_form.consumption_ratio.fill(0.8);
  f.step();
  PopulationStore& s = f.s();
  // Retired spending: the share of net income, the committed costs not deducted.
  EXPECT_DOUBLE_EQ(s.cons(1, kC), 240.0);
  const double spending = 240.0 + 60.0;
  EXPECT_DOUBLE_EQ(s.vat_sr(1, kC), 0.1 * spending);
  EXPECT_EQ(s.vat_rr(1, kC), 0.0);
  EXPECT_DOUBLE_EQ(s.w(1, kC), 1000.0 + 0.1 * spending + spending - 300.0);
}

// The profile-based inversion of human capital for a single private employee
// without education: e = f = 0.1, d = 0.5, m = 2, g = 0.2, bS = 0.9, bR = 0.3,
// full hours, the shock 0.5.
double profile_inverse(double h_next) {
  const double lh = std::log(h_next), g = 0.2, d = 0.5;
  return std::exp((lh - 0.1 + 0.1 * 0.9 - 0.3 * 1.0 - g * g / d * (lh - 2.0) -
                   g * (d - g * g) / d * 0.5) /
                  0.9);
}

TEST(BackwardStep, WorkingUnitInvertsHumanCapitalAndFundsItsYear) {
  struct Case {
    double h_next;
    double lower, upper;
    double expected;
  };
  const Case cases[] = {
      {20.0, 0.01, 1e4, profile_inverse(20.0)},
      {0.0, 1e-9, 1e4, profile_inverse(0.000001)},  // raised before the logarithm
      {20.0, 0.01, 3.0, 3.0},                       // clamped to the bounds of the age
  };
  for (const Case& c : cases) {
    BackwardFixture f;
    JobOptions& o = f.options();
    o.SinglesParameters(3) = 0.2;
    o.SimulationFrameOptions(62) = 1;
    DerivedParameters& d = f.tables();
    d.WageFactorProfiles(1).resize(f.kAges, f.kSeriesYears);
    d.WageFactorProfiles(1).fill(0.1);
    d.EmployeeWageProfiles(1).resize(f.kAges, f.kSeriesYears);
    d.EmployeeWageProfiles(1).fill(0.5);
    d.EmployeeWageProfiles(2).resize(f.kAges, f.kSeriesYears);
    d.EmployeeWageProfiles(2).fill(2.0);
    f.allocate();
    f.set_age(40);
    f.work.reduced_form.consumption_ratio.resize(kRows);
    f.work.reduced_form.consumption_ratio.fill(0.8);
    f.factors(10) = 7.0;
    f.factors(11) = 2.0;
    f.bounds(kLowerNow + 2) = c.lower;
    f.bounds(kUpperNow + 2) = c.upper;
    PopulationStore& s = f.s();
    s.humcap(1, kC + 1) = c.h_next;
    f.step();
    EXPECT_NEAR(s.humcap(1, kC), c.expected, 1e-12 * c.expected) << c.h_next;
    EXPECT_DOUBLE_EQ(s.labinc(1, kC), s.humcap(1, kC) * 1.2);  // full hours at the wage level
    // Working spending: the share of net income less the committed costs.
    EXPECT_DOUBLE_EQ(s.cons(1, kC), 0.8 * 300.0 - 60.0);
    EXPECT_DOUBLE_EQ(s.w(1, kC), 1000.0 - 7.0 + 2.0 + 180.0 + 60.0 - 300.0);
  }
}

// A self-employed unit's business of the year before is next year's less the
// share of the year's labour income put into it, discounted by the business
// return factor (1.05): the inverse of the forward rule.
TEST(BackwardStep, BusinessWealthIsTheForwardRuleInverted) {
  for (const double next_business : {1000.0, 0.0}) {
    BackwardFixture f;
    JobOptions& o = f.options();
    o.SelfEmploymentOptions(1) = 1;
    o.SelfEmploymentOptions(3) = 1;
    o.SelfEmploymentOptions(6) = 0.1;
    o.SelfEmploymentOptions(18) = 0.2;
    DerivedParameters& d = f.tables();
    for (int k : {1, 2}) d.SelfEmployedWageProfiles(k).resize(f.kAges, f.kSeriesYears);
    d.WageFactorProfiles(13).resize(f.kAges, f.kSeriesYears);
    d.WageFactorProfiles(13).fill(0.1);
    d.SelfEmployedWageProfiles(1).fill(0.5);
    d.SelfEmployedWageProfiles(2).fill(2.0);
    f.allocate();
    f.set_age(40);
    PopulationStore& s = f.s();
    s.semp.allocate(kRows, kYears);
    s.obw.allocate(kRows, kYears);
    s.semp(1, kC) = s.semp(1, kC + 1) = 1;
    s.obw(1, kC + 1) = next_business;
    s.humcap(1, kC + 1) = 20.0;
    f.step();
    const double v = (next_business - 0.1 * s.labinc(1, kC)) / 1.05;
    EXPECT_GT(s.labinc(1, kC), 0.0);
    EXPECT_DOUBLE_EQ(s.obw(1, kC), v > 1.0 ? v : 0.0) << next_business;
  }
}

TEST(BackwardStep, LowIncomeRetriesInWorkThenRestoresEmploymentWithoutTakeUp) {
  struct Case {
    double net;
    double wage_offer;
    int calls;
    double employment_after;
    double take_up_after;
  };
  const Case cases[] = {
      {300.0, 1.0, 3, 0.0, 0.5},  // enough income: one attempt
      {5.0, 1.0, 9, 0.0, 0.0},    // forced into work, then restored
      {5.0, 0.0, 9, 0.0, 0.0},    // no wage offer: the draw goes at once
  };
  for (const Case& c : cases) {
    BackwardFixture f;
    f.options().EmploymentOptions(3) = 1;       // wage offers held
    f.options().WageEquation2Parameters(1) = 1;  // the equation: human capital carried back
    f.allocate();
    f.set_age(40);
    PopulationStore& s = f.s();
    s.w(1, kC + 1) = 0.0;
    s.cons(1, kC) = 0.0;
    s.emp1(1, kC) = 0.0;
    s.wage_offer(1, kC) = c.wage_offer;
    f.tax.net = c.net;
    for (double& cost : f.tax.costs) cost = 0.0;
    f.step();
    EXPECT_EQ(f.tax.calls, c.calls) << c.net << " " << c.wage_offer;
    EXPECT_EQ(s.emp1(1, kC), c.employment_after);
    EXPECT_EQ(f.job.innovations.take_up_draws(1, f.work.age_index), c.take_up_after);
  }
}

TEST(BackwardStep, SavingsBalanceIsCarriedBackNetOfTheYearsContribution) {
  struct Case {
    double next_balance, contribution;
    double balance, contribution_after;
  };
  const Case cases[] = {
      {102.0, 10.0, 92.0 / 1.02, 10.0},
      {5.0, 10.0, 0.0, 5.0},  // more paid in than held: the contribution is the balance
  };
  for (const Case& c : cases) {
    BackwardFixture f;
    f.options().ModelOptions(47) = 1;
    f.allocate();
    f.set_unit(1, 70);
    f.set_age(70);
    PopulationStore& s = f.s();
    s.isa(1, kC + 1) = c.next_balance;
    s.isa_cont(1, kC) = c.contribution;
    f.step();
    EXPECT_DOUBLE_EQ(s.isa(1, kC), c.balance) << c.next_balance;
    EXPECT_DOUBLE_EQ(s.isa_cont(1, kC), c.contribution_after) << c.next_balance;
    EXPECT_DOUBLE_EQ(s.w(1, kC), 910.0 + c.contribution_after) << c.next_balance;
    EXPECT_DOUBLE_EQ(s.w2(1, kC), s.w(1, kC) + c.balance) << c.next_balance;
  }
}

TEST(BackwardStep, InheritanceBelowTheWealthBoundMarksTheTrial) {
  BackwardFixture f;
  f.allocate();
  f.set_unit(1, 70);
  f.set_age(70);
  PopulationStore& s = f.s();
  s.inherit_age(1, 2) = 70;
  s.inherit_val(1, 2) = 300.0;
  f.step();
  EXPECT_DOUBLE_EQ(s.w(1, kC), 910.0 - 300.0);
  EXPECT_EQ(f.work.inheritance_trial_flags(1), 1);
  s.inherit_val(1, 2) = 2000.0;
  f.step();
  EXPECT_EQ(s.w(1, kC), 0.0);  // the lower bound
  EXPECT_EQ(f.work.inheritance_trial_flags(1), 2);
}

TEST(BackwardStep, NextYearValuesAreScaledForAChangeOfAdults) {
  struct Case {
    bool explicit_adults, older;
    double adults_now, adults_next;
    double wealth, pension, savings;
  };
  // Factors: wealth 16-19 = 2, 3, 4, 5; pensions 20-23 = 6, 7, 8, 9;
  // savings 29-32 = 10, 11, 12, 13.
  const Case cases[] = {
      {false, true, 2, 1, 100.0 / 4.0, 100.0 / 8.0, 100.0 / 12.0},
      {false, true, 1, 2, 400.0, 800.0, 1200.0},
      {false, true, 1, 1, 100.0, 100.0, 100.0},
      {true, true, 2, 1, 100.0 / 4.0, 100.0 / 8.0, 100.0 / 12.0},
      {true, true, 1, 2, 100.0 / 5.0, 100.0 / 9.0, 100.0 / 13.0},
      {true, false, 2, 1, 100.0 / 2.0, 100.0 / 6.0, 100.0 / 10.0},
      {true, false, 1, 2, 100.0 / 3.0, 100.0 / 7.0, 100.0 / 11.0},
      {false, false, 2, 1, 100.0, 100.0, 100.0},
      {true, true, 2, 2, 100.0, 100.0, 100.0},
  };
  for (const Case& c : cases) {
    BackwardFixture f;
    JobOptions& o = f.options();
    o.ModelOptions(18) = c.explicit_adults ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
      o.ExpectationOptions(16 + k) = 2 + k;
      o.ExpectationOptions(20 + k) = 6 + k;
      o.ExpectationOptions(29 + k) = 10 + k;
    }
    f.allocate();
    f.s().na(1, kC) = c.adults_now;
    f.s().na(1, kC + 1) = c.adults_next;
    BackwardStep b{f.job, f.work, 1, kC, kC, f.record, f.factors, f.bounds, {}};
    EXPECT_DOUBLE_EQ(scale_for_composition(b, CompositionKind::kWealth, c.older, 100.0), c.wealth);
    EXPECT_DOUBLE_EQ(scale_for_composition(b, CompositionKind::kPension, c.older, 100.0),
                     c.pension);
    EXPECT_DOUBLE_EQ(scale_for_composition(b, CompositionKind::kSavings, c.older, 100.0),
                     c.savings);
  }
}

TEST(BackwardStep, PartnerLeavingNextYearScalesNextYearsWealthAndPensionsFirst) {
  BackwardFixture f;
  JobOptions& o = f.options();
  o.ModelOptions(18) = 1;
  o.ExpectationOptions(18) = 2.0;  // wealth of the older ages
  o.ExpectationOptions(22) = 4.0;  // their pots and state pensions
  o.ModelOptions(11) = 1;
  o.PensionOptions(156) = 1;
  f.allocate();
  f.set_unit(1, 70);
  f.set_age(70);
  PopulationStore& s = f.s();
  for (int col = 1; col <= kC; ++col) s.na(1, col) = 2;
  s.OPpen(1, kC + 1) = 12.0;
  f.step();
  EXPECT_DOUBLE_EQ(s.w(1, kC), 1000.0 / 2.0 + 210.0 - 300.0);
  EXPECT_DOUBLE_EQ(s.OPpen(1, kC), 12.0 / 4.0);
}

// A working unit with both pension schemes: labour income 120, the
// occupational rates 5% + 3% (employee), the personal floor 4% with 2% from
// the employer, pots of the next year 100 and 50 pot units.
struct PensionFixture : BackwardFixture {
  PensionFixture() {
    JobOptions& o = options();
    o.ModelOptions(11) = 1;
    o.ModelOptions(26) = 1;
    o.PensionOptions(172) = 1e6;
    o.PensionOptions(178) = 0.05;
    o.PensionOptions(174) = 0.03;
    o.PensionOptions(33) = 1e6;
    o.PensionOptions(27) = 0.04;
    o.PensionOptions(31) = 0.02;
    o.PensionOptions(36) = 0.03;
  }
  void start(int age) {
    allocate();
    set_unit(1, age);
    set_age(age);
    s().humcap(1, kC) = 100.0;
    s().OPpen(1, kC + 1) = 100.0;
    s().PPpen(1, kC + 1) = 50.0;
  }
};

TEST(BackwardPensions, ContributionsAreDeductedFromTheDiscountedPots) {
  PensionFixture f;
  f.options().ModelOptions(5) = 40;  // human capital kept: labour income 120
  f.start(40);
  f.step();
  PopulationStore& s = f.s();
  const double labinc = 120.0;
  ASSERT_DOUBLE_EQ(s.labinc(1, kC), labinc);
  EXPECT_DOUBLE_EQ(s.OPcont(1, kC), 0.08 * labinc / 10.0);  // pot units
  EXPECT_DOUBLE_EQ(s.PPcont(1, kC), 0.06 * labinc / 10.0);
  EXPECT_DOUBLE_EQ(s.ppc(1, kC), 0.07 * labinc);
  EXPECT_DOUBLE_EQ(f.work.unit_contribution_rate(1), 0.04);
  EXPECT_DOUBLE_EQ(s.OPpen(1, kC), (100.0 - 0.96) / 1.04);
  EXPECT_DOUBLE_EQ(s.PPpen(1, kC), (50.0 - 0.72) / 1.03);
  EXPECT_DOUBLE_EQ(s.OPpenb(1, kC), s.OPpen(1, kC) * 10.0);  // valued at the pot price
  EXPECT_DOUBLE_EQ(s.w2(1, kC), s.w(1, kC) + 10.0 * (s.OPpen(1, kC) + s.PPpen(1, kC)));
}

TEST(BackwardPensions, TaxInputCarriesTheEarningsAndTheContributionsInMoney) {
  PensionFixture f;
  f.options().ModelOptions(5) = 40;
  f.options().PensionOptions(112) = 1;  // the occupational scheme is contracted out
  // Both schemes counted by the tax input's relief limits (and by the cap,
  // which does not bind): the relief turns on the employer's share.
  OptionRecord& ao = f.options().PolicyParameters;
  ao(39) = ao(40) = 1;
  ao(26) = 52.0 * 12.0;
  ao(27) = ao(35) = 100;
  ao(34) = 52.0 * 1000.0;
  f.start(40);
  f.tax.keep_inputs = true;
  f.step();
  TaxPrepArguments in;
  in.age = 40;
  in.year = kYear;
  in.pension_age = 65;
  in.liquid_wealth = 910.0;
  in.wage_rate = 120.0;
  in.earnings1 = 120.0;
  in.wealth_return_factor = 1.01;
  in.housing_return_factor = 1.0;
  in.employee_contribution1 = 0.03 * 120.0;
  in.employee_contribution2 = 0.04 * 120.0;
  in.total_contribution1 = 0.08 * 120.0;  // before the conversion to pot units
  in.total_contribution2 = 0.06 * 120.0;
  in.employment1 = 1.0;
  in.adults = 1.0;
  in.ni_switch = 1;
  in.tax_residual_switch = 1;
  in.takeup_draw = in.ownership_draw = in.mortgage_draw = 0.5;
  std::vector<double> children(1, 0.0);
  std::vector<int> ages(1, 99);
  in.child_values_a = children;
  in.child_values_b = children;
  in.child_ages = ages;
  std::vector<double> expected(kTaxInputCount);
  double other = 0.0, inheritance = 0.0;
  TaxPrepOptional optional;
  optional.element117_amount = &inheritance;
  TAX_PREP(f.job, in, expected, other, optional);
  EXPECT_EQ(f.tax.last_inputs, expected);
}

TEST(BackwardPensions, ContributionsAboveTheCapAreScaledDown) {
  PensionFixture f;
  JobOptions& o = f.options();
  o.ModelOptions(5) = 40;
  o.PolicyParameters(39) = 1;
  o.PolicyParameters(40) = 1;
  o.PolicyParameters(26) = 52.0 * 5.0;  // 5 a week up to age 100
  o.PolicyParameters(27) = 100;
  o.PolicyParameters(35) = 100;
  f.start(40);
  f.step();
  PopulationStore& s = f.s();
  const double scale = 5.0 / (0.14 * 120.0);
  EXPECT_DOUBLE_EQ(s.OPcont(1, kC), 0.08 * 120.0 * scale / 10.0);
  EXPECT_DOUBLE_EQ(s.PPcont(1, kC), 0.06 * 120.0 * scale / 10.0);
  EXPECT_DOUBLE_EQ(s.ppc(1, kC), 0.07 * 120.0 * scale);
}

TEST(BackwardPensions, NegativeContributionStopsTheRun) {
  PensionFixture f;
  f.options().ModelOptions(5) = 40;
  f.options().PensionOptions(29) = 1000.0;  // a base below zero
  f.start(40);
  const auto lines = fatal_lines([&] { f.step(); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Negative pension contributions generated - error in code");
}

TEST(BackwardPensions, UnitPastItsReceiptAgeContributesNothing) {
  PensionFixture f;
  JobOptions& o = f.options();
  o.ModelOptions(5) = 70;
  o.WageEquation2Parameters(1) = 1;
  o.PensionOptions(164) = 0.25;
  f.start(66);
  f.step();
  PopulationStore& s = f.s();
  EXPECT_EQ(s.OPcont(1, kC), 0.0);
  EXPECT_EQ(s.PPcont(1, kC), 0.0);
  EXPECT_EQ(s.ppc(1, kC), 0.0);
  EXPECT_DOUBLE_EQ(s.OPpen(1, kC), 80.0);
  EXPECT_DOUBLE_EQ(s.PPpen(1, kC), 40.0);
  EXPECT_DOUBLE_EQ(s.peninc(1, kC), 120.0);
  EXPECT_DOUBLE_EQ(s.OPpenb(1, kC), 80.0 * 8.0);  // annuity price
}

TEST(BackwardPensions, ChosenRateBelowTheFloorScalesTheEmployerRateAndStaysInTheScheme) {
  struct Case {
    double rate;
    double employer_rate;
    bool contracted_out;
  };
  // Floor 4% with 2% from the employer; a personal scheme marked contracted
  // out, which a contributor at or above the floor joins.
  const Case cases[] = {{0.02, 0.02 / 0.04 * 0.02, false}, {0.05, 0.02, true}};
  for (const Case& c : cases) {
    PensionFixture f;
    JobOptions& o = f.options();
    o.ModelOptions(5) = 40;
    o.PensionOptions(171) = 1e6;  // no occupational contributions
    o.PensionOptions(11) = 1;     // the rate is chosen
    o.PensionOptions(113) = 1;
    o.PensionOptions(23) = 1;  // second tier, not accrued in a contracted-out year
    o.PensionOptions(104) = 10;
    o.PensionOptions(105) = 20;
    o.PensionOptions(106) = 1000;
    o.PensionOptions(107) = 0.9;
    o.PensionOptions(108) = 0.45;
    f.start(40);
    f.work.unit_contribution_rate(1) = c.rate;
    f.s().cp2(1, kC + 1) = 30.0;
    f.step();
    PopulationStore& s = f.s();
    const double labinc = 120.0;
    EXPECT_DOUBLE_EQ(s.PPcont(1, kC), (c.employer_rate + c.rate) * labinc / 10.0) << c.rate;
    EXPECT_DOUBLE_EQ(s.ppc(1, kC), c.rate * labinc) << c.rate;
    EXPECT_DOUBLE_EQ(f.work.unit_contribution_rate(1), c.rate) << c.rate;
    const double accrual = 0.9 / 45.0 * 10.0 + 0.45 / 45.0 * (labinc - 20.0);
    EXPECT_DOUBLE_EQ(s.cp2(1, kC), c.contracted_out ? 30.0 : 30.0 - accrual) << c.rate;
  }
}

TEST(BackwardPensions, CoupleWithBothCreditsLosesTwoFirstTierYears) {
  struct Case {
    double cp1_next, expected;
  };
  for (const Case c : {Case{10.0, 8.0}, Case{1.0, 0.0}}) {
    BackwardFixture f;
    JobOptions& o = f.options();
    o.ModelOptions(18) = 1;
    o.WageEquation2Parameters(1) = 1;
    o.PensionOptions(21) = 1;
    o.PensionOptions(97) = 1;  // credit for the non-employed
    f.allocate();
    f.set_age(40);
    PopulationStore& s = f.s();
    for (int col = 1; col <= kYears; ++col) s.na(1, col) = 2;
    s.emp1(1, kC) = 0;
    s.emp2(1, kC) = 0;
    s.cp1(1, kC + 1) = c.cp1_next;
    f.step();
    EXPECT_EQ(s.cp1(1, kC), c.expected) << c.cp1_next;
  }
}

// The carer credit of a parent at 40 whose one child group was born when the
// parent was `birth_age` (element 9 of DemographicOptions): a child of 2
// earns the credit (up to age 5), a child of 10 does not.
TEST(BackwardPensions, CarerCreditFollowsTheYoungestChildsAge) {
  struct Case {
    double birth_age, expected;
  };
  for (const Case c : {Case{38.0, 9.0}, Case{30.0, 10.0}}) {
    BackwardFixture f;
    JobOptions& o = f.options();
    o.ModelOptions(18) = 1;
    o.ModelOptions(19) = 1;  // children simulated
    o.WageEquation2Parameters(1) = 1;
    o.PensionOptions(21) = 1;
    o.PensionOptions(96) = 1e6;  // no qualifying earnings
    o.PensionOptions(98) = 1;
    o.PensionOptions(132) = 5;
    o.DemographicOptions(7) = 1;
    o.DemographicOptions(9) = c.birth_age;
    f.allocate();
    f.set_age(40);
    PopulationStore& s = f.s();
    s.nk_all.allocate(1, kYears, 1);
    s.nk_all(1, kC, 1) = 1;
    s.cp1(1, kC + 1) = 10.0;
    f.step();
    EXPECT_EQ(s.cp1(1, kC), c.expected) << c.birth_age;
  }
}

TEST(BackwardPensions, SecondTierLosesTheYearsAccrualOfEachQualifyingAdult) {
  BackwardFixture f;
  JobOptions& o = f.options();
  o.ModelOptions(5) = 40;
  o.PensionOptions(23) = 1;
  o.PensionOptions(104) = 10;   // lower limit
  o.PensionOptions(105) = 20;   // band start
  o.PensionOptions(106) = 100;  // upper limit
  o.PensionOptions(107) = 0.9;
  o.PensionOptions(108) = 0.45;
  o.PensionOptions(109) = 0.5;
  f.allocate();
  f.set_age(40);
  PopulationStore& s = f.s();
  s.humcap(1, kC) = 50.0;  // earnings 60
  s.cp2(1, kC + 1) = 30.0;
  f.step();
  const double n = 65 - 20;
  const double deduction = 0.9 / n * 10.0 + 0.45 / n * (60.0 - 20.0);
  EXPECT_DOUBLE_EQ(s.cp2(1, kC), (30.0 - deduction) / 1.5);
}

TEST(BackwardPensions, ReceiptAgeInversionUndoesTheAnnuityPurchase) {
  // The purchase in the year of the receipt age, forward: a share v of wealth
  // buys an annuity, the occupational lump sum (share o) and then the
  // personal one (share l) are paid into wealth after tax at tau.
  const double l = 0.25, o = 0.2, v = 0.1, tau = 0.2, rho = 10.0, a_t = 8.0;
  const double A0 = 5000.0, op_pot = 40.0, pp_pot = 30.0;
  const double d = (1.0 - tau) * o * rho;
  const double op_annuity = (1.0 - o) * rho / a_t * op_pot + v / a_t * A0;
  const double pp_annuity = (1.0 - l) * pp_pot * rho / a_t;
  const double A1 = (1.0 - v) * A0 + d * op_pot + (1.0 - tau) * l * rho * pp_pot;

  BackwardFixture f;
  JobOptions& opt = f.options();
  opt.PensionOptions(159) = l;
  opt.PensionOptions(160) = o;
  opt.PensionOptions(161) = v;
  opt.PolicyParameters(48) = tau;
  opt.PolicyParameters(53) = 0.9;
  f.allocate();
  f.set_age(65);
  BackwardStep b{f.job, f.work, 1, kC, kC, f.record, f.factors, f.bounds, {}};
  b.x.age_index = f.age_idx(65);
  b.x.year_index = f.year_idx(kYear);
  prepare_backward_pensions(b);
  b.x.age = 65;
  b.x.op = op_annuity;
  b.x.pp = pp_annuity;
  b.x.wealth = A1;
  const double lump_sum_tax = invert_receipt_age_purchase(b);
  EXPECT_NEAR(b.x.pp, pp_pot, 1e-9);
  EXPECT_NEAR(b.x.op, op_pot, 1e-9);
  EXPECT_NEAR(b.x.wealth, A0, 1e-9);
  EXPECT_NEAR(lump_sum_tax, tau * rho * (o * op_pot + l * pp_pot), 1e-9);

  b.x.age = 66;  // any other year: nothing changes
  EXPECT_EQ(invert_receipt_age_purchase(b), 0.0);
  EXPECT_NEAR(b.x.wealth, A0, 1e-9);
}

TEST(BackwardPensions, PotsInPaymentStayWithinTheCapLessTheStatePensionValue) {
  BackwardFixture f;
  JobOptions& o = f.options();
  o.ModelOptions(11) = 1;
  o.ModelOptions(26) = 1;
  o.PensionOptions(23) = 1;
  o.PensionOptions(156) = 1;
  o.PensionOptions(41) = 1e6;
  f.job.settings.pension_state_mode = 3;
  f.job.pension_revaluation_factors.resize(f.kAges, 7);
  f.job.pension_revaluation_factors.fill(2.0);
  f.allocate();
  f.set_unit(1, 70);
  f.set_age(70);
  f.bounds(kUpperNow + 5) = 100.0;
  PopulationStore& s = f.s();
  s.cp2(1, kC + 1) = 20.0;  // 2 x 20 of the cap taken by the state pension
  s.OPpen(1, kC + 1) = 50.0;
  s.PPpen(1, kC + 1) = 30.0;
  f.step();
  EXPECT_DOUBLE_EQ(s.OPpen(1, kC), 50.0);
  EXPECT_DOUBLE_EQ(s.PPpen(1, kC), 100.0 - 50.0 - 40.0);
}

TEST(BackwardStep, UnitsSteppedInParallelGiveTheSerialStore) {
  auto run = [](int threads) {
    BackwardFixture f;
    JobOptions& o = f.options();
    o.ModelOptions(11) = 1;
    o.ModelOptions(26) = 1;
    o.ModelOptions(47) = 1;
    o.PensionOptions(21) = 1;
    o.PensionOptions(27) = 0.04;
    o.PensionOptions(33) = 1e6;
    o.IndirectTaxParameters(1) = 1;
    o.IndirectTaxParameters(5) = 0.2;
    o.IndirectTaxParameters(30) = 0.5;
    o.WageEquation2Parameters(1) = 1;
    o.WageEquation2Parameters(3) = 0.001;
    o.WageEquation2Parameters(10) = 0.1;
    f.allocate();
    f.work.tax_routine = varying_tax;
    PopulationStore& s = f.s();
    for (int r = 1; r <= kRows; ++r) {
      f.set_unit(r, 40);
      s.w(r, kC + 1) = 100.0 * r;
      s.humcap(r, kC + 1) = 5.0 + r;
      s.PPpen(r, kC + 1) = 10.0 * r;
      s.isa(r, kC + 1) = 3.0 * r;
    }
    f.set_age(40);
    ScopedThreadCount scope(threads);
    parallel_for(1, kRows + 1, Schedule::kDynamic, [&](int, std::int64_t row) {
      UnitPeriodRecord record = f.record;
      UnitPeriodFactors factors = f.factors;
      simulate_bu_backward_step(f.job, f.work, static_cast<std::int32_t>(row), kC, kC, record,
                                factors, f.bounds);
    });
    std::vector<double> all;
    for_each_store_array(s, [&](const char*, const auto& a) {
      for (const auto& x : a.storage()) all.push_back(static_cast<double>(x));
    });
    return all;
  };
  const std::vector<double> serial = run(1);
  EXPECT_EQ(run(8), serial);
}

TEST(IndirectTaxes, SevenAmountsAndTheirTotalFollowTheShareRule) {
  struct Case {
    const char* name;
    double adults, children;
    int age, years_since_price_year, education;
    double cons, net;
    double expected_item0, expected_item3;
  };
  // Item 0: rate 0.2, age 0.001 a, couple without children 0.3, single with
  // one child 0.05, couple with two 0.07, education 0.02, constant 0.1,
  // income 0.0001, spending 0.0002. Item 3: rate 0.5, constant -0.2 and
  // spending 0.001 (negative until spending passes 200 deflated).
  // Spending E is cons + 60 (committed costs 10, 20, 30 and 0 other).
  auto item0 = [](double share, double y, double e, double E) {
    return std::max(0.0, (share * 0.2 + 0.0001 * 0.2 * y + 0.2 * 0.0002 * e) * E);
  };
  auto item3 = [](double e, double E) {
    return std::max(0.0, (-0.2 * 0.5 + 0.5 * 0.001 * e) * E);
  };
  const double cap = 50000.0 / 52.0;
  const Case cases[] = {
      {"single reference group", 1, 0, 40, 0, 1, 140, 300,
       item0(0.04 + 0.1, 300, 200, 200), item3(200, 200)},
      {"couple, no children", 2, 0, 40, 0, 1, 140, 300,
       item0(0.04 + 0.3 + 0.1, 300, 200, 200), item3(200, 200)},
      {"single, one child, graduate", 1, 1, 40, 0, 2, 140, 300,
       item0(0.04 + 0.05 + 0.02 + 0.1, 300, 200, 200), item3(200, 200)},
      {"couple, two children, deflated", 2, 2, 40, 2, 1, 180, 363,
       item0(0.04 + 0.07 + 0.1, 363 / 1.21, 240 / 1.21, 240), item3(240 / 1.21, 240)},
      {"child count on a boundary", 2, 1.5, 40, 0, 1, 140, 300,
       item0(0.04 + 0.1, 300, 200, 200), item3(200, 200)},
      {"age 85 enters as 80", 1, 0, 85, 0, 1, 140, 300,
       item0(0.08 + 0.1, 300, 200, 200), item3(200, 200)},
      {"capped income and spending", 1, 0, 40, 0, 1, 4940, 5000,
       item0(0.04 + 0.1, cap, cap, 5000), item3(cap, 5000)},
      {"zero spending", 1, 0, 40, 0, 1, -60, 300, 0.0, 0.0},
      {"negative share", 1, 0, 40, 0, 1, 40, 300, item0(0.14, 300, 100, 100), 0.0},
  };
  for (const Case& c : cases) {
    BackwardFixture f;
    OptionRecord& E = f.options().IndirectTaxParameters;
    E(1) = 1;
    E(2) = 0.1;
    E(5) = 0.2;
    E(8) = 0.5;
    E(16) = 0.001;
    E(18) = 0.0001;
    E(19) = 0.0002;
    E(20) = 0.3;
    E(21) = 0.05;
    E(26) = 0.07;
    E(29) = 0.02;
    E(30) = 0.1;
    E(79) = 0.001;
    E(90) = -0.2;
    f.options().EducationOptions(1) = 2;
    f.options().EducationOptions(2) = 1;
    f.allocate();
    f.set_age(c.age);
    f.record(7) = c.years_since_price_year;
    PopulationStore& s = f.s();
    s.na(1, kC) = c.adults;
    s.nk(1, kC) = c.children;
    s.cons(1, kC) = c.cons;
    s.comexcc(1, kC) = 10;
    s.comexhs(1, kC) = 20;
    s.comexhl(1, kC) = 30;
    s.net(1, kC) = c.net;
    const double total = compute_unit_indirect_taxes(f.job, 1, kC, kC, f.record, c.education);
    EXPECT_NEAR(s.vat_sr(1, kC), c.expected_item0, 1e-12) << c.name;
    EXPECT_NEAR(s.tbc_dy(1, kC), c.expected_item3, 1e-12) << c.name;
    for (StoreArray2* a : {&s.vat_rr, &s.alc_dy, &s.ful_dy, &s.isr_dy, &s.ihr_dy})
      EXPECT_EQ((*a)(1, kC), 0.0) << c.name;
    EXPECT_NEAR(total, c.expected_item0 + c.expected_item3, 1e-12) << c.name;
  }
}

TEST(IndirectTaxes, SwitchedOffTheyAreZeroAndNothingIsStored) {
  BackwardFixture f;
  f.options().IndirectTaxParameters(5) = 0.2;
  f.options().IndirectTaxParameters(30) = 0.5;
  f.allocate();
  f.set_age(40);
  EXPECT_FALSE(f.s().vat_sr.present());
  EXPECT_EQ(compute_unit_indirect_taxes(f.job, 1, kC, kC, f.record, 1), 0.0);
}

}  // namespace
