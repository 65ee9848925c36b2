/*
 * Checks pension contributions, the budget of each node and the participation tax rate against
 * amounts worked out by hand. Most cases set options and state on a ContributionCase, evaluate a
 * fixed decision and read the results from the work arrays. The linear tax routine leaves 70% of
 * earnings, which keeps expected net incomes simple. Its call counter and the recorded ISA returns
 * are shared globals, so a test resets them before the evaluation it measures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "decisions/budget/decision_phases.h"
#include "decisions/budget/decision_test_support.h"
#include "decisions/budget/participation_tax_rate.h"

namespace {

// An employee of 40 earning 37.5 x 10 = 375 a week under contribution regime
// 1, with the contribution rate A and the companion rate 0.03.
struct ContributionCase {
  DecisionTestPoint p;
  explicit ContributionCase(double a = 0.05) : rate(a) {
    p.ctx.layout.now.wage = 2;
    p.state = {0.0, 10.0};
    p.ctx.run.base_price_level = 1.0;
    p.t.options().PensionOptions(156) = 1;  // pots are loaded and annuitised
  }
  double rate;
  // Options, layout and state must be set before this call; the work slots are filled between
  // prepare() and the evaluation. A test that needs other slots performs these steps itself. The
  // returned reference points into this case's work arrays and must not outlive the case.
  const DecisionEvaluation& run() {
    p.prepare();
    p.work.int_state(int_slot::kContributionRegime) = 1;
    p.work.real_state(real_slot::kCompanionRate) = 0.03;
    p.work.real_state(real_slot::kFixedA) = rate;
    EXPECT_EQ(p.evaluate_fixed(), 0);
    return p.work.ev;
  }
  JobOptions& o() { return p.t.options(); }
  // With weekly earnings of 375, inside the 100 to 1000 range, the expected contributions rest on
  // 375 - 75 = 300.
  void personal() {
    o().ModelOptions(26) = 1;
    o().PensionOptions(32) = 100, o().PensionOptions(33) = 1000, o().PensionOptions(29) = 75;
  }
  // The expected amounts again rest on 300, here because earnings of 375 exceed the upper limit of
  // 300. The three groups of rates are distinct so that the public-sector and self-employed cases
  // can be told apart.
  void occupational() {
    o().ModelOptions(11) = 1;
    o().PensionOptions(171) = 100, o().PensionOptions(172) = 300;
    o().PensionOptions(174) = 0.05, o().PensionOptions(178) = 0.03;
    o().PensionOptions(175) = 0.06, o().PensionOptions(179) = 0.1;
    o().PensionOptions(176) = 0.07;
  }
};

TEST(PensionContributions, PersonalAndOccupationalContributions) {
  {
    ContributionCase c;
    c.personal();
    const DecisionEvaluation& ev = c.run();
    EXPECT_EQ(ev.pp_eligible, 1);
    EXPECT_NEAR(ev.pp_total, 0.08 * 300, 1e-12);
    EXPECT_NEAR(ev.pp_employee, 0.05 * 300, 1e-12);
    // The evaluation also leaves the total and the employee's part in these work-array elements,
    // so both copies must agree.
    EXPECT_NEAR(c.p.work.real_state(154), 24.0, 1e-12);
    EXPECT_NEAR(c.p.work.real_state(159), 15.0, 1e-12);
  }
  {
    ContributionCase c(0.0);  // no own contribution: the companion rate only
    c.personal();
    const DecisionEvaluation& ev = c.run();
    EXPECT_NEAR(ev.pp_total, 9.0, 1e-12);
    EXPECT_EQ(ev.pp_employee, 0.0);
  }
  // On the base of 300, the ordinary employee gives 300 x (0.05 + 0.03) = 24, of which 15 is the
  // employee's own. The public-sector case gives 300 x (0.06 + 0.1) = 48, of which 18 is own. The
  // self-employed pay 300 x 0.07 = 21 entirely themselves.
  const struct {
    int public_sector, self_employed;
    double total, employee;
  } schemes[] = {{0, 0, 24.0, 15.0}, {1, 0, 48.0, 18.0}, {0, 1, 21.0, 21.0}};
  for (const auto& k : schemes) {
    ContributionCase c;
    c.occupational();
    c.o().PensionOptions(112) = 1;
    c.o().SelfEmploymentOptions(2) = 1;
    c.p.ctx.cell.public_sector = k.public_sector;
    c.p.ctx.cell.self_employed = k.self_employed;
    const DecisionEvaluation& ev = c.run();
    EXPECT_NEAR(ev.op_total, k.total, 1e-12);
    EXPECT_NEAR(ev.op_employee, k.employee, 1e-12);
    EXPECT_EQ(ev.exclusion, 1);
  }
}

// Own contributions of 15 + 15 fit the limit only after scaling, because the limit of 15 is set
// against combined totals of 48. The factor is 0.3125, so each own part becomes 4.6875. Only the
// totals are then divided by the price level of 2, giving 3.75 each.
TEST(PensionContributions, ReliefLimitScalesBothSchemesAndDeflationUsesThePriceLevel) {
  ContributionCase c;
  c.personal();
  c.occupational();
  c.o().PolicyParameters(39) = 1, c.o().PolicyParameters(40) = 1;
  c.o().PolicyParameters(26) = 520, c.o().PolicyParameters(27) = 100;
  c.o().PolicyParameters(34) = 260, c.o().PolicyParameters(35) = 100;
  c.p.ctx.run.base_price_level = 2.0;
  const DecisionEvaluation& ev = c.run();
  const double scale = 15.0 / 48.0;  // L = 10 + 5 a week, R = 24 + 24
  EXPECT_NEAR(ev.op_employee, 15.0 * scale, 1e-12);
  EXPECT_NEAR(ev.pp_employee, 15.0 * scale, 1e-12);
  EXPECT_NEAR(ev.op_total, 24.0 * scale / 2.0, 1e-12);
  EXPECT_NEAR(ev.pp_total, 24.0 * scale / 2.0, 1e-12);
}

TEST(PensionContributions, PotCapsLimitTheContributions) {
  // The cap is 100. A pot of 150 is cut to the cap and takes nothing, one of 90 takes only the 10
  // that still fit, and one of 50 takes the full 24.
  const struct {
    double pot;
    double contribution, new_pot;
  } cases[] = {{150.0, 0.0, 100.0}, {90.0, 10.0, 100.0}, {50.0, 24.0, 74.0}};
  for (const auto& k : cases) {
    ContributionCase c;
    c.occupational();
    c.p.ctx.layout.now.op = 3;
    c.p.ctx.layout.upper_op = 100.0;
    c.p.state = {0.0, 10.0, k.pot};
    const DecisionEvaluation& ev = c.run();
    EXPECT_NEAR(ev.op_total, k.contribution, 1e-12) << k.pot;
    EXPECT_NEAR(ev.node[kOpNodes][1], k.new_pot, 1e-12) << k.pot;
  }
}

TEST(PensionContributions, EarningsRelatedAccrualIntoTheCp2Value) {
  // f(e) = 0.1 (150 - 100) + 0.2 max(min(e, 500) - 150, 0) over G = 46 years.
  const struct {
    // Earnings of 375 add 5 + 0.2 x 225 = 50 to the opening value of 10. Earnings of exactly 100
    // still earn the flat 5, while 99.9 earns nothing. The last row has the high earnings but is
    // excluded by its occupational scheme, so the value stays at 10.
    double earnings_factor;  // earnings = factor x 10
    bool excluded;
    double cp2;
  } cases[] = {{37.5, false, 10.0 + 5.0 + 45.0}, {10.0, false, 15.0}, {9.99, false, 10.0},
               {37.5, true, 10.0}};
  for (const auto& k : cases) {
    ContributionCase c;
    JobOptions& o = c.o();
    o.PensionOptions(23) = 1;
    o.PensionOptions(104) = 100, o.PensionOptions(105) = 150, o.PensionOptions(106) = 500;
    // Both rates are multiplied by 46 so that the division by G leaves exactly 0.1 and 0.2 in the
    // expected accrual.
    o.PensionOptions(107) = 46 * 0.1, o.PensionOptions(108) = 46 * 0.2;
    o.PensionOptions(109) = 1.0;
    // The comma operator puts both the scheme and its exclusion option under the if.
    if (k.excluded) c.occupational(), o.PensionOptions(112) = 1;
    c.p.ctx.run.cp2_mode = 1;
    c.p.ctx.layout.now.cp2 = 3;
    c.p.state = {0.0, 10.0, 10.0};
    c.p.prepare();
    c.p.work.int_state(int_slot::kContributionRegime) = 1;
    c.p.work.real_state(real_slot::kEarningsFactor1) = k.earnings_factor;
    c.p.evaluate_fixed();
    EXPECT_NEAR(c.p.work.ev.node[kCp2Nodes][1], k.cp2, 1e-12) << k.earnings_factor;
  }
}

TEST(PensionContributions, StochasticPersonalPotOpensTheNodes) {
  ContributionCase c(0.0);
  c.personal();
  c.o().PensionOptions(36) = 0.04, c.o().PensionOptions(15) = 1, c.o().PensionOptions(37) = 0.1;
  c.p.ctx.layout.now.pp = 3;
  c.p.ctx.layout.upper_pp = 1e6;
  c.p.state = {0.0, 10.0, 20.0};
  const DecisionEvaluation& ev = c.run();
  ASSERT_EQ(ev.nodes_in_use, 3);
  EXPECT_EQ(ev.stochastic_pension, 1);
  // The old pot of 20 grows by a lognormal return whose log mean is reduced by half the variance,
  // 0.1 x 0.1 / 2 = 0.005. The contribution of 0.03 x 300 = 9 is added after growth, so it is the
  // same at each node.
  for (int i = 1; i <= 3; ++i)
    EXPECT_NEAR(ev.node[kPpNodes][i],
                20.0 * std::exp(std::log(1.04) - 0.005 + 0.1 * c.p.ctx.quadrature.nodes[i]) + 9.0,
                1e-11);
  // The node count and the stochastic-pension flag are mirrored in the integer work array.
  EXPECT_EQ(c.p.work.int_state(117), 3);
  EXPECT_EQ(c.p.work.int_state(118), 1);
}

TEST(DecisionBudget, NodeResourcesCostsAndIndirectTax) {
  // Net income 0.7 x 375; one indirect-tax group: rate 0.1, share constant 1,
  // income slope 0.5 and consumption slope 0.2.
  ContributionCase c;
  JobOptions& o = c.o();
  o.IndirectTaxParameters(1) = 1, o.IndirectTaxParameters(5) = 0.1;
  o.IndirectTaxParameters(18) = 0.5, o.IndirectTaxParameters(19) = 0.2;
  o.IndirectTaxParameters(30) = 1.0;
  o.EducationOptions(31) = 3.0, o.EducationOptions(25) = 1.0;
  c.p.prepare();
  c.p.work.int_state(int_slot::kTraining) = 2;
  c.p.work.real_state(real_slot::kFixedB) = 20.0;
  // Reset after prepare(), so that the count covers the evaluation alone and can be compared with
  // the evaluation's own tally.
  linear_tax_calls = 0;
  c.p.evaluate_fixed();
  const DecisionEvaluation& ev = c.p.work.ev;
  EXPECT_EQ(ev.tax_calls, 1);
  EXPECT_EQ(linear_tax_calls.load(), 1);
  const double net = 0.7 * 375.0;
  // Net income is 262.5, and the fixed contribution of 20 leaves resources of 242.5. The intercept
  // is 0.1 x (1 + 0.5 x 262.5) = 13.225, and the slope is 0.1 x 0.2 = 0.02.
  EXPECT_NEAR(ev.node[kResourceNodes][1], net - 20.0, 1e-10);
  EXPECT_NEAR(ev.node[kCommittedNodes][1], 3.0, 1e-12);
  EXPECT_NEAR(ev.node[kInterceptNodes][1], 0.05 * net + 0.1, 1e-12);
  EXPECT_NEAR(ev.node[kSlopeNodes][1], 0.02, 1e-15);

  // A deflated net income above 50000 a year counts as 50000.
  ContributionCase rich;
  rich.o().IndirectTaxParameters(1) = 1, rich.o().IndirectTaxParameters(5) = 0.1;
  rich.o().IndirectTaxParameters(18) = 0.5;
  rich.p.state = {0.0, 100.0};
  rich.run();
  // Net income here is 0.7 x 3750 = 2625 a week, well above the ceiling of 50000 / 52 = 961.54. No
  // share constant is set, so the intercept has no added 0.1.
  EXPECT_NEAR(rich.p.work.ev.node[kInterceptNodes][1], 0.05 * 961.5384615384615, 1e-12);
}

TEST(DecisionBudget, OneTaxCallWithoutRiskAndOnePerNodeWithARiskyShare) {
  // The middle value sits exactly on the cutoff and must count as risky; only a share strictly
  // below it collapses to one node.
  for (const double share : {0.0, 0.00001, 0.5}) {
    ContributionCase c;
    c.o().ExpectationOptions(8) = 1.1, c.o().ExpectationOptions(9) = 0.2;
    c.p.prepare();
    c.p.work.real_state(real_slot::kFixedC) = share;
    c.p.evaluate_fixed();
    EXPECT_EQ(c.p.work.ev.tax_calls, share < 0.00001 ? 1 : 3) << share;
    EXPECT_EQ(c.p.work.ev.nodes_in_use, share < 0.00001 ? 1 : 3) << share;
  }
}

// Global because the tax routine is passed as a plain function and cannot carry a capture.
std::vector<double> recorded_isa_returns;

// Notes one input, then hands the call on unchanged, so the evaluation gets the usual linear tax
// results.
void isa_return_recorder(const int* age, const int* year, const int* count, const double* inputs,
                         const int* parameter_count, const double* parameters, const int* rows,
                         const double* table, double* outputs, const int* output_count) {
  recorded_isa_returns.push_back(inputs[28]);  // tax input 29: other income
  linear_tax_routine(age, year, count, inputs, parameter_count, parameters, rows, table, outputs,
                     output_count);
}

TEST(DecisionBudget, EveryNodeOfARiskyShareSeesTheDeterministicIsaReturn) {
  ContributionCase c;
  JobOptions& o = c.o();
  o.ModelOptions(47) = 1, o.ExpectationOptions(26) = 1.05;
  o.ExpectationOptions(8) = 1.1, o.ExpectationOptions(9) = 0.2;
  c.p.ctx.layout.now.isa = 3;
  c.p.state = {0.0, 10.0, 4.0};
  c.p.ctx.tax_routine = isa_return_recorder;
  c.p.prepare();
  c.p.work.real_state(real_slot::kFixedC) = 0.5;
  recorded_isa_returns.clear();
  c.p.evaluate_fixed();
  // One call is expected for each of the three nodes, and each must see the same return of 0.05 x
  // 4 = 0.2, however the risky asset turns out.
  ASSERT_EQ(recorded_isa_returns.size(), 3u);
  for (const double r : recorded_isa_returns) EXPECT_NEAR(r, 0.05 * 4.0, 1e-12);
}

TEST(ParticipationTaxRate, LinearTaxGivesThirtyPercentWithTwoCallsPerAdult) {
  const struct {
    double adults, model18, price_switch;
    int calls;
    double rate2;
  } cases[] = {{1, 0, 1, 2, 0.0}, {1, 0, 0, 2, 0.0}, {2, 0, 1, 2, 0.0}, {2, 1, 1, 4, 0.3}};
  // Each rate compares two tax calls, and a linear tax that leaves 70% gives 0.3 at any earnings.
  // The second adult gets a rate, and two more calls, only when there are two adults and model18
  // is set; otherwise that rate stays 0.
  for (const auto& k : cases) {
    TaxInterfaceTestJob t;
    JobOptions& o = t.options();
    o.EmploymentOptions(3) = 1;  // in or out of work: codes 0 and 1
    o.ModelOptions(18) = k.model18;
    o.PolicyParameters(11) = k.price_switch;
    o.CouplesParameters(8) = 75, o.CouplesParameters(11) = 0.6, o.CouplesParameters(15) = 30;
    o.CouplesParameters(12) = 0.6;  // adult 1's share of the couple's earnings
    o.SinglesParameters(8) = 40, o.SinglesParameters(9) = 20;
    o.schedules.column16.resize(TaxInterfaceTestJob::kAges);
    o.schedules.column17.resize(TaxInterfaceTestJob::kAges);
    const std::vector<double> none{0.0};
    const std::vector<int> no_ages{999};
    ParticipationTaxRateInputs in;
    in.age = 40, in.year = 2020, in.pension_age = 66;
    in.full_time_earnings = 500.0;
    in.employment1 = 1, in.employment2 = 1;
    in.adults = k.adults;
    in.child_values_a = none, in.child_values_b = none, in.child_ages = no_ages;
    linear_tax_calls = 0;
    const ParticipationTaxRates r = PART_TAX_RATE(t.job, in, linear_tax_routine);
    EXPECT_NEAR(r.adult1, 0.3, 1e-12) << k.adults << k.model18;
    EXPECT_NEAR(r.adult2, k.rate2, 1e-12);
    EXPECT_EQ(r.tax_calls, k.calls);
    EXPECT_EQ(linear_tax_calls.load(), k.calls);
  }
  // No full-time earnings to keep: a rate of 0, never a division by zero.
  TaxInterfaceTestJob t;
  t.options().EmploymentOptions(3) = 1;
  t.options().schedules.column16.resize(TaxInterfaceTestJob::kAges);
  const std::vector<double> none{0.0};
  const std::vector<int> no_ages{999};
  // Full-time earnings are left at their default here, unlike the 500 used in the cases above.
  ParticipationTaxRateInputs in;
  in.age = 40, in.year = 2020, in.pension_age = 66;
  in.child_values_a = none, in.child_values_b = none, in.child_ages = no_ages;
  EXPECT_EQ(PART_TAX_RATE(t.job, in, linear_tax_routine).adult1, 0.0);
}

}  // namespace
