/*
 * Holds the arithmetic of the decision value: flow utility, bequests, the expectation over
 * next-age points and their combination into one value. Away from a gamma of 1, terms are added up
 * as powers of rho and the root is taken at the end; near 1, logs are added and no root is taken.
 * Callers therefore have to pass next-age values in the units that value_tables prescribes. Apart
 * from the memo of consumption-free flow terms, the functions keep no state.
 */
#include "decisions/budget/decision_value_formulas.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"

namespace {

constexpr double kLogFormBand = 0.001;
constexpr double kLeastConsumption = 0.001;
// About 961.54; it limits the deflated spending that drives the sloped part of the rate in
// bequeathable_amount.
constexpr double kBequestTaxCap = 50000.0 / 52.0;

// The discounted bequest term beta h b(B), none without a bequest weight.
double bequest_term(const PreferenceParameters& p, double discount, double bequeathable) {
  // Written as a negated comparison so that a NaN weight also gives no bequest.
  if (!(p.bequest_weight > 0.0)) return 0.0;
  return discount * p.bequest_weight * bequest_utility(p, bequeathable);
}

}  // namespace

// A gamma of 0.9995 takes the log form and 1.002 the power form.
bool PreferenceParameters::log_form() const { return std::abs(1.0 - gamma) < kLogFormBand; }

// Zero and negative consumption become 0.001, which keeps the later powers off a zero or negative
// base. A NaN passes through.
double valued_consumption(double consumption) {
  return consumption <= kLeastConsumption ? kLeastConsumption : consumption;
}

// Gathers the parts of flow utility that do not depend on consumption. Sigma must be neither 0 nor
// 1, and time costs must stay below the time total for a finite log.
FlowFixedTerms flow_fixed_terms(const PreferenceParameters& p, const FlowInputs& flow) {
  const double u = 1.0 - 1.0 / p.sigma;
  const double L = flow.time_total - flow.time_costs;
  FlowFixedTerms t;
  t.leisure_weight_root = std::pow(p.leisure_weight, 1.0 / p.sigma);
  t.leisure_power = std::pow(p.retired_leisure_factor * flow.leisure, u);
  t.time_term = p.log_form() ? std::log(L) : std::pow(L, p.rho());
  return t;
}

double flow_utility(const PreferenceParameters& p, const FlowInputs& flow,
                    const FlowFixedTerms& fixed) {
  // With sigma 2, u is 0.5: scaled consumption of 16, leisure of 4 and unit weights give (4 + 2)
  // squared, so Q = 36.
  const double u = 1.0 - 1.0 / p.sigma;
  const double c = valued_consumption(flow.consumption);
  const double Q = std::pow(std::pow(c / flow.equivalence_scale, u) +
                                fixed.leisure_weight_root * fixed.leisure_power,
                            1.0 / u);
  if (p.log_form()) return std::log(Q) + p.time_weight * fixed.time_term;
  return std::pow(Q, p.rho()) + p.time_weight * fixed.time_term;
}

double flow_utility(const PreferenceParameters& p, const FlowInputs& flow) {
  return flow_utility(p, flow, flow_fixed_terms(p, flow));
}

// Consumption and the equivalence scale are left out of the key because the terms do not use them.
// Any new input to flow_fixed_terms must be added to it, or old terms would be returned. The
// reference shows new contents after a call with other inputs.
const FlowFixedTerms& FlowFixedTermsMemo::terms(const PreferenceParameters& p,
                                                const FlowInputs& flow) {
  const double key[7] = {p.gamma,         p.sigma,          p.leisure_weight,
                         p.retired_leisure_factor, flow.leisure, flow.time_total,
                         flow.time_costs};
  // Compared by value: a NaN never matches, so its terms are made every time.
  bool same = made_;
  for (int k = 0; k < 7 && same; ++k) same = key[k] == key_[k];
  if (!same) {
    terms_ = flow_fixed_terms(p, flow);
    for (int k = 0; k < 7; ++k) key_[k] = key[k];
    made_ = true;
  }
  return terms_;
}

// The rate rises with spending until the cap. Wealth 1000, consumption 90, costs 10, slope 0.001,
// intercept 0.1 and deflator 1 give a rate of 0.2 on 100, leaving 880. The result can be negative.
double bequeathable_amount(const PointWealth& point, double consumption, double deflator) {
  const double s = consumption + point.committed_costs;
  return point.wealth + point.resources - consumption - point.committed_costs -
         s * (point.tax_slope * std::min(deflator * s, kBequestTaxCap) + point.tax_intercept);
}

// Negative amounts count as zero, so a positive shifter is what keeps the log finite.
double bequest_utility(const PreferenceParameters& p, double bequeathable) {
  const double amount = p.bequest_shifter + std::max(0.0, bequeathable);
  return p.log_form() ? std::log(amount) : std::pow(amount, p.rho());
}

ValueTables value_tables(const PreferenceParameters& p) {
  ValueTables tables;
  if (p.quasi_hyperbolic) {
    tables.primary = 2;
    tables.third = p.two_step_variant;
  }
  // In the two-step variant the second table's values enter as they are.
  tables.raise_primary = !p.log_form() && !tables.third;
  tables.raise_third = !p.log_form() && tables.third;
  return tables;
}

// Probabilities are used as given, without rescaling. With death probability 0.1, value 2, bequest
// weight 0.5 and bequest utility 4, a point contributes 0.9 x 2 + 0.5 x 0.1 x 4 = 2.0 times its
// probability.
double expected_next_period(const PreferenceParameters& p, std::span<const double> probability,
                            std::span<const double> values, std::span<const double> bequeathable,
                            double death_probability, bool raise_values) {
  const std::size_t count = probability.size();
  if (values.size() < count || (!bequeathable.empty() && bequeathable.size() < count))
    internal_error("expected next-period value given fewer point values than point probabilities");
  const bool with_bequest = !bequeathable.empty() && p.bequest_weight > 0.0;
  const double rho = p.rho();
  double sum = 0.0;
  for (std::size_t j = 0; j < count; ++j) {
    const double g = raise_values ? std::pow(values[j], rho) : values[j];
    double term = (1.0 - death_probability) * g;
    if (with_bequest)
      term += p.bequest_weight * death_probability * bequest_utility(p, bequeathable[j]);
    sum += probability[j] * term;
  }
  return sum;
}

// No death probability enters: the bequest counts in full, discounted once.
DecisionValue last_age_decision_value(const PreferenceParameters& p, double flow,
                                      double bequeathable) {
  const bool log_form = p.log_form();
  auto combine = [&](double discount) {
    const double total = flow + bequest_term(p, discount, bequeathable);
    return log_form ? total : std::pow(total, 1.0 / p.rho());
  };
  DecisionValue result;
  if (p.quasi_hyperbolic) {
    result.value = combine(p.discount * p.present_bias);
    result.further1 = combine(p.discount);
  } else {
    result.value = combine(p.discount);
  }
  return result;
}

DecisionValue decision_value(const PreferenceParameters& p, double flow, double expected_primary,
                             double expected_third) {
  const bool log_form = p.log_form();
  auto power_root = [&](double total) { return log_form ? total : std::pow(total, 1.0 / p.rho()); };
  const double beta = p.discount;
  DecisionValue result;
  if (!p.quasi_hyperbolic) {
    result.value = power_root(flow + beta * expected_primary);
  } else if (!p.two_step_variant) {
    // In log form with flow 1, discount 0.9, present bias 0.8 and expectation 2, the value is 2.44
    // and the first further value, which omits the bias, is 2.8.
    result.value = power_root(flow + beta * p.present_bias * expected_primary);
    result.further1 = power_root(flow + beta * expected_primary);
  } else {
    result.value = power_root(flow + beta * p.present_bias * expected_primary +
                              beta * beta * p.present_bias * p.second_factor * expected_third);
    // Stored without the root, in keeping with value_tables, which leaves the second table
    // unraised in this variant.
    result.further1 = flow;
    result.further2 = power_root(expected_primary + beta * expected_third);
  }
  return result;
}
