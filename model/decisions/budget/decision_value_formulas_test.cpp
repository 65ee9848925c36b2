/*
 * Checks the value formulas against numbers worked by hand from one small set of parameters, one
 * flow input and two expectation points. The tests of the discounting variants share one path: the
 * preferences name the tables, the tables give the expected sums, and the sums with the flow
 * utility give the value and its two further values. Other tests cover the last age, the
 * bequeathable amount, a bequest weight of zero and the memo of the fixed flow terms. Exact
 * comparison is kept for results that must agree bit for bit or be exactly zero; hand values get a
 * small tolerance.
 */
#include "decisions/budget/decision_value_formulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The two discounting switches stay false here, so present_bias and second_factor have no effect
// until a test sets quasi_hyperbolic and two_step_variant. The shifter of 1 makes the bequest of
// an empty estate ln 1 = 0 in the log form and 1 in the power form.
PreferenceParameters preferences(double gamma) {
  PreferenceParameters p;
  p.gamma = gamma;
  p.discount = 0.95;
  p.bequest_shifter = 1.0;
  p.bequest_weight = 2.0;
  p.sigma = 2.0;          // u = 1/2
  p.leisure_weight = 0.25;  // v = 1/2
  p.retired_leisure_factor = 1.0;
  p.time_weight = 0.5;
  p.present_bias = 0.7;
  p.second_factor = 0.8;
  return p;
}

// Consumption 4, leisure 1: Q = (4^(1/2) + (1/2) 1^(1/2))^2 = 6.25; L = 3 - 1 = 2.
const FlowInputs kFlow{4.0, 1.0, 1.0, 3.0, 1.0};
const double kFlowLog = std::log(6.25) + 0.5 * std::log(2.0);
// That is 0.16 + 0.25 = 0.41. These constants hold only for kFlow with the time weight of 0.5 set
// above.
const double kFlowPower = 1.0 / 6.25 + 0.5 / 2.0;  // rho = -1

// Two expectation points, death probability 0.1, bequeathable 3 and -5
// (valued as 0), so b = ln 4, ln 1 (log) or 1/4, 1 (power).
const std::vector<double> kProbability{0.6, 0.4}, kBequeathable{3.0, -5.0};
// The three tables differ at both points, so a sum read from the wrong table misses its hand
// value.
const std::vector<double> kTable1{10.0, 20.0}, kTable2{12.0, 18.0}, kTable3{5.0, 7.0};
constexpr double kDeath = 0.1;

// Asks value_tables first, because the variant decides both which table is read and whether its
// values are raised to rho. The sum over table 3 gets an empty span, which leaves the bequest out
// of it.
DecisionValue value_of(const PreferenceParameters& p, double flow) {
  const ValueTables tables = value_tables(p);
  const std::vector<double>& primary = tables.primary == 1 ? kTable1 : kTable2;
  const double S = expected_next_period(p, kProbability, primary, kBequeathable, kDeath,
                                        tables.raise_primary);
  const double S3 =
      tables.third ? expected_next_period(p, kProbability, kTable3, {}, kDeath, tables.raise_third)
                   : 0.0;
  return decision_value(p, flow, S, S3);
}

// gamma 1.0005 lies within 0.001 of 1, so it must give the log value itself and not a power with
// rho = -0.0005.
TEST(DecisionValueFormulas, FlowUtilityInBothForms) {
  EXPECT_NEAR(flow_utility(preferences(1.0005), kFlow), kFlowLog, 1e-14);
  EXPECT_NEAR(flow_utility(preferences(2.0), kFlow), kFlowPower, 1e-14);
  // gamma 1.002 is a power form with rho = -0.002.
  const PreferenceParameters near_log = preferences(1.002);
  EXPECT_FALSE(near_log.log_form());
  EXPECT_NEAR(flow_utility(near_log, kFlow), std::pow(6.25, -0.002) + 0.5 * std::pow(2.0, -0.002),
              1e-14);
  // Consumption at or below 0.001 is valued as 0.001.
  for (const double c : {0.0, -3.0, 0.001}) {
    FlowInputs flow = kFlow;
    flow.consumption = c;
    FlowInputs least = kFlow;
    least.consumption = 0.001;
    EXPECT_EQ(flow_utility(preferences(2.0), flow), flow_utility(preferences(2.0), least)) << c;
  }
}

TEST(DecisionValueFormulas, SixDiscountingVariantsAgainstHandValues) {
  const double beta = 0.95, bias = 0.7, second = 0.8, ln4 = std::log(4.0);
  // Sums of the expectation with the bequest term (h = 2, q = 0.1).
  const double S1_log = 0.6 * (0.9 * 10 + 0.2 * ln4) + 0.4 * (0.9 * 20 + 0.0);
  // With rho = -1 a value V enters as 1 / V: 0.6 (0.09 + 0.05) + 0.4 (0.045 + 0.2) = 0.182.
  const double S1_pow = 0.6 * (0.9 / 10 + 0.2 / 4) + 0.4 * (0.9 / 20 + 0.2 * 1);
  const double S2_log = 0.6 * (0.9 * 12 + 0.2 * ln4) + 0.4 * (0.9 * 18 + 0.0);
  const double S2_pow = 0.6 * (0.9 / 12 + 0.2 / 4) + 0.4 * (0.9 / 18 + 0.2 * 1);
  // In the power form with two steps, table 2 enters unraised while the bequest keeps its power
  // form: 0.6 x 10.85 + 0.4 x 16.4 = 13.07.
  const double S2_as_stored = 0.6 * (0.9 * 12 + 0.2 / 4) + 0.4 * (0.9 * 18 + 0.2 * 1);
  const double S3_log = 0.6 * 0.9 * 5 + 0.4 * 0.9 * 7;
  const double S3_pow = 0.6 * 0.9 / 5 + 0.4 * 0.9 / 7;

  struct Case {
    const char* name;
    double gamma;
    bool quasi_hyperbolic, two_step;
    double flow;
    DecisionValue expected;
  };
  // The power rows end in a reciprocal because the outer exponent 1 / rho is -1. In the plain
  // power row that is 1 / (0.41 + 0.95 x 0.182), about 1.716.
  const Case cases[] = {
      {"log", 1.0, false, false, kFlowLog, {kFlowLog + beta * S1_log, 0.0, 0.0}},
      {"power", 2.0, false, false, kFlowPower, {1.0 / (kFlowPower + beta * S1_pow), 0.0, 0.0}},
      {"log, present bias", 1.0, true, false, kFlowLog,
       {kFlowLog + beta * bias * S2_log, kFlowLog + beta * S2_log, 0.0}},
      {"power, present bias", 2.0, true, false, kFlowPower,
       {1.0 / (kFlowPower + beta * bias * S2_pow), 1.0 / (kFlowPower + beta * S2_pow), 0.0}},
      {"log, two steps", 1.0, true, true, kFlowLog,
       {kFlowLog + beta * bias * S2_log + beta * beta * bias * second * S3_log, kFlowLog,
        S2_log + beta * S3_log}},
      {"power, two steps", 2.0, true, true, kFlowPower,
       {1.0 / (kFlowPower + beta * bias * S2_as_stored + beta * beta * bias * second * S3_pow),
        kFlowPower, 1.0 / (S2_as_stored + beta * S3_pow)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreferenceParameters p = preferences(c.gamma);
    p.quasi_hyperbolic = c.quasi_hyperbolic;
    p.two_step_variant = c.two_step;
    const DecisionValue v = value_of(p, flow_utility(p, kFlow));
    EXPECT_NEAR(v.value, c.expected.value, 1e-12);
    EXPECT_NEAR(v.further1, c.expected.further1, 1e-12);
    EXPECT_NEAR(v.further2, c.expected.further2, 1e-12);
  }
}

// The last age has no expectation, so the bequest carries its full weight h without a death
// probability. The estate of 3 plus the shifter of 1 gives 4, and the power row is 1 / (0.41 +
// 0.95 x 2 x 0.25) = 1 / 0.885. Under present bias the first further value is discounted by beta
// alone.
TEST(DecisionValueFormulas, LastAgeValuesTheBequestOfPointOne) {
  const double beta = 0.95, bias = 0.7;
  struct Case {
    const char* name;
    double gamma;
    bool quasi_hyperbolic;
    double flow;
    DecisionValue expected;
  };
  const Case cases[] = {
      {"log", 1.0, false, kFlowLog, {kFlowLog + beta * 2 * std::log(4.0), 0.0, 0.0}},
      {"power", 2.0, false, kFlowPower, {1.0 / (kFlowPower + beta * 2 * 0.25), 0.0, 0.0}},
      {"log, present bias", 1.0, true, kFlowLog,
       {kFlowLog + beta * bias * 2 * std::log(4.0), kFlowLog + beta * 2 * std::log(4.0), 0.0}},
      {"power, present bias", 2.0, true, kFlowPower,
       {1.0 / (kFlowPower + beta * bias * 2 * 0.25), 1.0 / (kFlowPower + beta * 2 * 0.25), 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreferenceParameters p = preferences(c.gamma);
    p.quasi_hyperbolic = c.quasi_hyperbolic;
    const DecisionValue v = last_age_decision_value(p, c.flow, 3.0);
    EXPECT_NEAR(v.value, c.expected.value, 1e-12);
    EXPECT_NEAR(v.further1, c.expected.further1, 1e-12);
    EXPECT_EQ(v.further2, 0.0);
  }
}

TEST(DecisionValueFormulas, NoBequestMotiveNeverTurnsAnEmptyEstateIntoNaN) {
  // h = 0 and f = 0 with nothing to bequeath: ln 0 = -inf and 0^rho = inf for
  // rho < 0 would make the term 0 x inf; there is no term at all.
  for (const double gamma : {1.0, 2.0, 3.5}) {
    SCOPED_TRACE(gamma);
    PreferenceParameters p = preferences(gamma);
    p.bequest_weight = 0.0;
    p.bequest_shifter = 0.0;
    const double flow = flow_utility(p, kFlow);
    for (const double estate : {0.0, -5.0}) {
      const DecisionValue last = last_age_decision_value(p, flow, estate);
      EXPECT_FALSE(std::isnan(last.value));
      // With no bequest the value is the flow alone, still taken to 1 / rho in the power form;
      // gamma 3.5 gives the exponent -0.4.
      EXPECT_DOUBLE_EQ(last.value, p.log_form() ? flow : std::pow(flow, 1.0 / p.rho()));
    }
    const ValueTables tables = value_tables(p);
    const std::vector<double> empty{0.0, -5.0};
    const double S = expected_next_period(p, kProbability, kTable1, empty, kDeath,
                                          tables.raise_primary);
    EXPECT_FALSE(std::isnan(S));
    // With h = 0 the sum must be the same whether the estates are passed or the span is empty.
    EXPECT_DOUBLE_EQ(S, expected_next_period(p, kProbability, kTable1, {}, kDeath,
                                             tables.raise_primary));
  }
}

TEST(DecisionValueFormulas, BequeathableAmountAfterConsumptionCostsAndTax) {
  // s = 40 below the cap of 50000 / 52: N = 150 - 30 - 10 - 40 (1e-4 x 40 + 0.1).
  const PointWealth point{100.0, 50.0, 10.0, 0.1, 1e-4};
  // Spending is 30 + 10 = 40 and the tax 40 x 0.104 = 4.16, which leaves 105.84.
  EXPECT_DOUBLE_EQ(bequeathable_amount(point, 30.0, 1.0), 150.0 - 40.0 - 40.0 * (0.004 + 0.1));
  // Deflated spending above the cap: the rate stops at k0 + k2 50000 / 52.
  const PointWealth rich{3000.0, 0.0, 0.0, 0.1, 1e-4};
  EXPECT_DOUBLE_EQ(bequeathable_amount(rich, 2000.0, 1.0),
                   3000.0 - 2000.0 - 2000.0 * (1e-4 * 50000.0 / 52.0 + 0.1));
  // The deflator enters only the rate: 0.25 x 2000 = 500 is below the cap, so the rate is 0.15,
  // and it applies to the undeflated 2000, leaving 700.
  EXPECT_DOUBLE_EQ(bequeathable_amount(rich, 2000.0, 0.25),
                   3000.0 - 2000.0 - 2000.0 * (1e-4 * 500.0 + 0.1));
}

}  // namespace

// One memo through a run of inputs, each differing from the one before in one
// preference or time input, or only in consumption: the flow utility from the
// memo's terms is the fresh one, bit for bit, at every step.
TEST(DecisionValueFormulas, TheFixedFlowTermsAreMadeAgainWhenAnInputChanges) {
  struct Step {
    const char* change;
    void (*apply)(PreferenceParameters&, FlowInputs&);
  };
  // The changes pile up, since neither the preferences nor the inputs are reset between steps, so
  // their order matters. By the step to the log form, L is 5 - 0.25 = 4.75, and the time factor
  // turns from a power of it into ln 4.75.
  const Step steps[] = {
      {"none", [](PreferenceParameters&, FlowInputs&) {}},
      {"consumption only", [](PreferenceParameters&, FlowInputs& f) { f.consumption = 9.0; }},
      {"leisure", [](PreferenceParameters&, FlowInputs& f) { f.leisure = 0.5; }},
      {"time costs", [](PreferenceParameters&, FlowInputs& f) { f.time_costs = 0.25; }},
      {"time endowment", [](PreferenceParameters&, FlowInputs& f) { f.time_total = 5.0; }},
      {"sigma", [](PreferenceParameters& p, FlowInputs&) { p.sigma = 3.0; }},
      {"leisure weight", [](PreferenceParameters& p, FlowInputs&) { p.leisure_weight = 0.7; }},
      {"retired leisure", [](PreferenceParameters& p, FlowInputs&) { p.retired_leisure_factor = 1.3; }},
      {"gamma to log form", [](PreferenceParameters& p, FlowInputs&) { p.gamma = 1.0002; }},
      {"gamma back", [](PreferenceParameters& p, FlowInputs&) { p.gamma = 3.0; }},
      {"not a number", [](PreferenceParameters&, FlowInputs& f) { f.leisure = std::nan(""); }},
      {"after it", [](PreferenceParameters&, FlowInputs& f) { f.leisure = 0.5; }},
  };
  PreferenceParameters p = preferences(2.0);
  FlowInputs flow = kFlow;
  FlowFixedTermsMemo memo;
  for (const Step& step : steps) {
    step.apply(p, flow);
    const double fresh = flow_utility(p, flow);
    const double kept = flow_utility(p, flow, memo.terms(p, flow));
    // A NaN never equals itself, so this step needs its own check. The step after it shows that
    // terms made from a NaN are not handed on once leisure is a number again.
    if (std::isnan(fresh)) {
      EXPECT_TRUE(std::isnan(kept)) << step.change;
    } else {
      EXPECT_EQ(kept, fresh) << step.change;
    }
  }
}
