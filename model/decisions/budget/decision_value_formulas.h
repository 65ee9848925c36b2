#pragma once
// The utility formulas of a decision's value: the flow utility of the
// period's consumption and time, the amount a unit could bequeath at an
// expectation point, the bequest and continuation terms, and the value with
// its two further values under each discounting variant. Utility is
// logarithmic when |1 - gamma| < 0.001, otherwise a power with exponent
// rho = 1 - gamma. Plain inputs, no job data: the decision evaluation mixes
// the parameters by adult count and supplies the interpolated values.

#include <span>

struct PreferenceParameters {
  double gamma = 1.0;                   // ModelOptions element 1
  double discount = 1.0;                // beta_d, mixed by adult count
  double bequest_shifter = 0.0;         // f, mixed by adult count
  double bequest_weight = 0.0;          // h, mixed by adult count
  double sigma = 0.5;                   // ModelOptions element 8
  double leisure_weight = 0.0;          // phi, with the couples' scaling applied
  double retired_leisure_factor = 1.0;  // tau_r: ModelOptions element 10 from pensionable age 1
  double time_weight = 0.0;             // theta, ModelOptions element 13
  bool quasi_hyperbolic = false;        // ModelOptions element 49 >= 0.5
  bool two_step_variant = false;        // ModelOptions element 50 >= 1.5
  double present_bias = 1.0;            // ModelOptions element 51
  double second_factor = 1.0;           // ModelOptions element 52

  bool log_form() const;
  double rho() const { return 1.0 - gamma; }
};

// Consumption at or below 0.001 is valued as 0.001.
double valued_consumption(double consumption);

struct FlowInputs {
  double consumption = 0.0;
  double equivalence_scale = 1.0;  // e, the cell's scaled equivalence scale
  double leisure = 0.0;            // of the employment option
  double time_total = 0.0;         // T of the job
  double time_costs = 0.0;         // of changing contribution status and of entering the ISA
};

// F = ln Q + theta ln L, or Q^rho + theta L^rho, with
// Q = ((c / e)^u + phi^(1/sigma) (tau_r leisure)^u)^(1/u), u = 1 - 1/sigma,
// L = T - time costs.
double flow_utility(const PreferenceParameters& preferences, const FlowInputs& flow);

// The terms of the flow utility that do not depend on consumption, the same
// for every candidate consumption of one employment option: phi^(1/sigma),
// (tau_r leisure)^u and theta's factor (ln L or L^rho). The flow utility from
// them is the flow utility above, bit for bit.
struct FlowFixedTerms {
  double leisure_weight_root = 0.0;
  double leisure_power = 0.0;
  double time_term = 0.0;
};
FlowFixedTerms flow_fixed_terms(const PreferenceParameters& preferences, const FlowInputs& flow);
double flow_utility(const PreferenceParameters& preferences, const FlowInputs& flow,
                    const FlowFixedTerms& fixed);

// The fixed terms of the last inputs they were made for, made again only when
// a preference or a time input differs (one per thread).
class FlowFixedTermsMemo {
 public:
  const FlowFixedTerms& terms(const PreferenceParameters& preferences, const FlowInputs& flow);

 private:
  bool made_ = false;
  double key_[7] = {};
  FlowFixedTerms terms_;
};

// What is left at a point after consumption, costs and the indirect tax:
// N = a + y - c - q - s (k2 min(d s, 50000 / 52) + k0), s = c + q (the cap here
// is 50000 / 52 weekly, not the consumption bound's 600000 / 52).
struct PointWealth {
  double wealth = 0.0;  // a, liquid wealth before consumption
  double resources = 0.0;
  double committed_costs = 0.0;
  double tax_intercept = 0.0;
  double tax_slope = 0.0;
};
double bequeathable_amount(const PointWealth& point, double consumption, double deflator);

// b(B) = ln(f + max(0, B)) or (f + max(0, B))^rho.
double bequest_utility(const PreferenceParameters& preferences, double bequeathable);

// Which tables of expected next-age values the variant needs, and whether
// their values enter raised to rho.
struct ValueTables {
  int primary = 1;  // 1 (the value function) or 2
  bool third = false;  // table 3 as well
  bool raise_primary = false;
  bool raise_third = false;
};
ValueTables value_tables(const PreferenceParameters& preferences);

// S = sum_j p_j [(1 - q) g(V_j) + h q b(B_j)], the bequest part only when
// h > 0; g(V) = V^rho when raise_values, else V. S_3 takes no bequeathable
// amounts (an empty span).
double expected_next_period(const PreferenceParameters& preferences,
                            std::span<const double> probability, std::span<const double> values,
                            std::span<const double> bequeathable, double death_probability,
                            bool raise_values);

struct DecisionValue {
  double value = 0.0;
  double further1 = 0.0;  // real_state element 401
  double further2 = 0.0;  // real_state element 402
};

// At the last age: F plus the discounted bequest of point 1's amount B. With
// no bequest weight (h = 0) there is no bequest term at all, so an empty
// bequest (f + max(0, B) = 0) never gives 0 x (-inf) or 0 x 0^rho.
DecisionValue last_age_decision_value(const PreferenceParameters& preferences, double flow,
                                      double bequeathable);

// Before the last age, from F and the sums of the tables value_tables names:
// S of the primary table, S_3 of table 3 (ignored unless needed).
DecisionValue decision_value(const PreferenceParameters& preferences, double flow,
                             double expected_primary, double expected_third);
