/*
 * Computes taxes, benefits, costs and net income of one unit as a weighted average over its
 * possible states. The entry fills the parameters, settles the take-up draw, builds the taxable
 * incomes and the mixtures, and then runs one or two passes: 1 for working-age rules, 2 for the
 * second rules, 3 for pension age. A pass works out the taxes once per number of adults, evaluates
 * each combination of states, and adds it to the totals by weight. The shared input block carries
 * the inputs throughout, and the draw in it is overwritten on the way.
 */
#include "uk/uk3_driver.h"

#include <algorithm>
#include <cmath>

#include "taxable_pension_share.h"

namespace taxes {

// Take-up probability of the unit's benefits: by age and children for units
// with no one in work, else from the income table (pairs of value and income
// limit, the limits growing with input element 114).
double uk_take_up_probability(const PolicyView& policy, const SharedInputBlock& in, int age) {
  if (std::max(in.employment_code_1, in.employment_code_2) == 0) {
    // Below the age limit the split is by children, from the limit on by one or two adults.
    if (age < in.age_limit) return in.e[20] < 0.5 ? policy(175) : policy(176);
    return in.e[19] < 1.5 ? policy(178) : policy(179);
  }
  const double income = in.e[3] + in.e[4] + in.e[107] + in.e[108] + in.e[15] + in.e[16];
  const int n = round_code(policy(149), "a table length in policy parameter 149");
  if (n < 1) return 0.0;
  // Entry k has its value at base + 2k and its limit one further on: without children the first
  // pair is 151 and 152, with children 162 and 163. Income at or above the last limit takes the
  // last value, and an empty table gives 0.
  const int base = in.e[20] < 0.5 ? 149 : 160;
  for (int k = 1; k <= n; ++k) {
    if (income < policy(base + 1 + 2 * k) * in.e[114]) return policy(base + 2 * k);
  }
  return policy(base + 2 * n);
}

namespace {

struct Draws {
  double take_up = 0.0;      // tau
  double second_draw = 0.0;  // rho
};

// One uniform draw decides both in turn: the part of it not used by the
// take-up decision is rescaled to a fresh uniform for the second. The
// rescaled draw is left in the shared input block.
Draws draw_take_up(SharedInputBlock& in, double probability) {
  // Probability 0.5 and a draw of 0.3 mean taken up, with 0.6 left for the second decision; a draw
  // of 0.7 means not taken up, with 0.4 left. The division by `probability` cannot be by zero,
  // since it is above a draw of at least 0.
  Draws d;
  double& u = in.e[34];
  if (u >= 0.0) {
    if (probability > u) {
      d.take_up = 1.0;
      u = u / probability;
    } else {
      d.take_up = 0.0;
      if (probability < 1.0) u = (u - probability) / (1.0 - probability);
    }
    d.second_draw = u < in.e[35] ? 1.0 : 0.0;
  } else {
    // A negative draw asks for expected values: both probabilities are passed on as factors
    // instead of 0 or 1.
    d.take_up = probability;
    d.second_draw = in.e[35];
  }
  return d;
}

// A probability between 0 and 1 as the two states 0 and 1.
MixtureStates binary_states(double probability) {
  MixtureStates s;
  // Within 0.0001 of a whole number one state is enough, which halves the combinations to
  // evaluate; its count and weight keep their defaults.
  const double whole = std::round(probability);
  if (std::fabs(probability - whole) < 0.0001) {
    s.value[0] = static_cast<int>(whole);
  } else {
    s.count = 2;
    s.value[0] = 0;
    s.value[1] = 1;
    s.weight[0] = 1.0 - probability;
    s.weight[1] = probability;
  }
  return s;
}

// Health states with probability above 0.01, rescaled to sum to 1.
struct HealthStates {
  int count = 0;
  int state[10] = {};
  double weight[10] = {};
};

// Reads ten elements from first_element on. Probabilities 0.98, 0.015 and 0.005 keep two states,
// reweighted by 0.995 to about 0.985 and 0.015. If none exceeds 0.01 the list is empty, no state
// is evaluated, and the weight check of the pass stops the run.
HealthStates health_states(const SharedInputBlock& in, int first_element) {
  HealthStates h;
  double sum = 0.0;
  for (int k = 1; k <= 10; ++k) {
    const double probability = in.e[first_element - 1 + k];
    if (probability > 0.01) {
      h.state[h.count] = k;
      h.weight[h.count] = probability;
      sum += probability;
      ++h.count;
    }
  }
  for (int i = 0; i < h.count; ++i) h.weight[i] /= sum;
  return h;
}

// What stays the same for all states and passes of a call. The policy is only pointed to, so it
// has to outlive the context.
struct UnitContext {
  int age = 0;
  int year = 0;
  const PolicyView* policy = nullptr;
  double I1 = 0.0, I2 = 0.0;  // taxable incomes
  Draws draws;
  MixtureStates adults, children, owner, mortgage, second_draw;
  HealthStates health_1, health_2;
};

struct Uk3State {
  int pass = 1;
  int adults = 1;
  int children = 0;
  int health_1 = 1;
  int health_2 = 1;
  bool owner = false;
  double mortgage = 0.0;
  double rent = 0.0;
  double income = 0.0;  // Y, taken into account in full
};

struct StateOutcome {
  BenefitVector benefits;      // the seven components after the take-up factors
  double state_pension = 0.0;  // in component 1 under the pension rules, counted once in net
  UkTaxRecord taxes;
  double net_incomes = 0.0;    // N1 + N2
  double disability_before_take_up = 0.0;
};

// The two are alternatives: the larger is kept and the other cleared, and a tie keeps the
// means-tested award. When the carers allowance wins, the applicable amount is reset as well,
// which the top-up later reads.
void keep_larger_than_carers(MeansTestedAward& kept, CarersAllowance& carers) {
  if (carers.allowance > kept.amount) {
    kept = MeansTestedAward{};
  } else {
    carers.allowance = 0.0;
  }
}

// The taxes of the adults of a state depend on the pass and the number of
// adults only: computed once per adults state.
struct AdultsTaxes {
  double pension = 0.0;  // the state pension, taxed with adult 1 under the pension rules
  double T1 = 0.0, T2 = 0.0;
  double N1 = 0.0, N2 = 0.0;
  UkTaxRecord taxes;
};

AdultsTaxes adults_taxes(const Uk3Parameters& p, const SharedInputBlock& in,
                         const UnitContext& unit, int pass, int adults) {
  const PolicyView& policy = *unit.policy;
  const bool couple = adults == 2;
  AdultsTaxes a;
  a.pension = pass == 3 ? (couple ? p.SP2 : p.SP1) : 0.0;
  // The whole pension, also the couple's amount, is taxed with adult 1; adult 2 is taxed on own
  // income alone.
  const double I1 = unit.I1 + a.pension;
  UkTaxRecord record_1, record_2;
  a.T1 = uk3_income_tax_and_ni(p, policy, in, I1, in.e[3], in.e[11], in.e[13],
                               in.investment_positive_1, pass, record_1);
  if (couple) {
    a.T2 = uk3_income_tax_and_ni(p, policy, in, unit.I2, in.e[4], in.e[12], in.e[14],
                                 in.investment_positive_2, pass, record_2);
  }
  for (int k = 1; k <= 8; ++k) a.taxes(k) = record_1(k) + record_2(k);
  // The taxable income had the contribution e[11] taken out. It is added back here, and run_pass
  // subtracts it when it forms net income.
  a.N1 = I1 + in.e[11] - a.T1;
  a.N2 = couple ? unit.I2 + in.e[12] - a.T2 : 0.0;
  return a;
}

StateOutcome evaluate_state(const Uk3Parameters& p, const SharedInputBlock& in,
                            const UnitContext& unit, const AdultsTaxes& tax, Uk3State& s) {
  StateOutcome out;
  const int pass = s.pass;
  const bool couple = s.adults == 2;

  const double pension = tax.pension;
  const double T1 = tax.T1, T2 = tax.T2;
  const double N1 = tax.N1, N2 = tax.N2;
  out.taxes = tax.taxes;
  out.net_incomes = N1 + N2;
  s.income = in.e[29] + N1 + N2;
  // Element 30 counts as capital only for a unit that does not own its home.
  const double capital = in.e[5] + in.e[6] + (s.owner ? 0.0 : in.e[30]);

  CarersAllowance carers = uk3_carers_allowance(p, in, s.adults);
  double disability = 0.0;
  MeansTestedAward kept;
  double credits_paid = 0.0;
  double child_benefit = 0.0;
  double childcare = 0.0;
  TaxCredits credits;
  if (pass != 3) {
    const DisabilityAllowance dla =
        uk3_disability_living_allowance(p, in, s.adults, s.health_1, s.health_2);
    disability = dla.allowance;
    const MeansTestedAward support = uk3_income_support(
        p, in, carers.carer_premium, s.mortgage, s.income, capital, s.adults, s.children,
        unit.age, pass);
    const MeansTestedAward esa = uk3_employment_support_allowance(
        p, in, s.adults, s.health_1, s.health_2, carers.carer_premium, dla.disability_premium,
        s.mortgage, s.income, capital);
    if (pass == 1) {
      // The whole award is taken, as its applicable amount is needed for the top-up. The 0.01
      // margin keeps income support when the two are practically equal.
      kept = esa.amount > support.amount + 0.01 ? esa : support;
    } else {
      kept.amount = std::max(support.amount, esa.amount);
      kept.applicable_amount = 0.0;
    }
    keep_larger_than_carers(kept, carers);
    if (pass == 1) {
      // Contributions are added back, so the credits are tested on income before they are
      // deducted.
      const double M = unit.I1 + unit.I2 + in.e[11] + in.e[12];
      credits = uk3_working_and_child_tax_credit(p, in, s.adults, s.children, unit.age, M,
                                                 dla.tax_credit_elements);
      credits_paid = credits.paid;
      child_benefit = uk3_child_flat_benefit(p, s.children);
      childcare = in.e[38];
    }
  } else {
    disability = uk3_attendance_allowance(p, s.adults, s.health_1, s.health_2);
    if (in.e[85] > 0.5) {
      const DisabilityAllowance dla =
          uk3_disability_living_allowance(p, in, s.adults, s.health_1, s.health_2);
      // Paid in place of the attendance allowance when larger, not on top of it; the premium and
      // credit elements of this result are not used here.
      disability = std::max(disability, dla.allowance);
    }
    kept = uk3_income_support(p, in, carers.carer_premium, s.mortgage, s.income, capital,
                              s.adults, 0, unit.age, 3);
    keep_larger_than_carers(kept, carers);
    // Added after the choice against the carers allowance, so it neither sways that choice nor is
    // lost with it. Age 80 itself takes row 52.
    kept.amount += unit.age < 80 ? p.x(51, 3) : p.x(52, 3);
  }

  const int housing_children = pass == 1 ? s.children : 0;
  const Bedrooms bedrooms = uk3_bedrooms_and_council_tax(p, in, s.adults, s.children, pass);
  // The tax credits count as income for these two benefits, so they must be settled before this
  // call.
  const HousingBenefit hb = uk3_council_tax_and_housing_benefit(
      p, in, s.rent, bedrooms, childcare, s.adults, housing_children, unit.age, 0,
      s.income + credits_paid, pass);
  double housing_benefit = hb.housing_benefit;

  // The top-up takes the place of the means-tested award, the tax credits and housing benefit, so
  // those are replaced or set to 0, while child and council tax benefit stay. It has to follow the
  // housing call, whose eligible rent it uses.
  if (pass == 1 && uk3_top_up_applies(p, unit.year)) {
    const double net_earnings = (in.e[3] - T1 - 0.5 * in.e[11]) +
                                (couple ? in.e[4] - T2 - 0.5 * in.e[12] : 0.0);
    kept.amount = uk3_means_tested_top_up(p, in, s.adults, s.children, kept.applicable_amount,
                                          hb.eligible_rent, s.mortgage, credits, net_earnings,
                                          capital);
    credits_paid = 0.0;
    housing_benefit = 0.0;
  }

  BenefitVector amounts;
  amounts(1) = kept.amount;
  amounts(2) = credits_paid;
  amounts(3) = child_benefit;
  amounts(4) = hb.council_tax_benefit;
  amounts(5) = housing_benefit;
  amounts(6) = disability;
  amounts(7) = carers.allowance;
  // The cap works on full entitlements, before the take-up factors are applied.
  if (p.regime == 4 && pass != 3) uk4_benefit_cap(p, s.adults, s.children, amounts);

  const double tau = unit.draws.take_up;
  const double rho = unit.draws.second_draw;
  BenefitVector& b = out.benefits;
  for (int k = 1; k <= 7; ++k) b(k) = tau * amounts(k);
  // The council tax is due whether or not the benefit is taken up, so this component can be
  // negative: a benefit of 6 against a tax of 10 gives -4.
  b(4) = rho * tau * amounts(4) - bedrooms.council_tax;
  b(5) = rho * tau * amounts(5);
  // Added after the loop so that the take-up factor does not scale the state pension.
  b(1) += pension;
  out.state_pension = pension;
  out.disability_before_take_up = disability;
  return out;
}

void run_pass(const Uk3Parameters& p, const SharedInputBlock& in, const UnitContext& unit,
              int pass, Uk3Totals& t) {
  t = Uk3Totals{};
  for (int a = 0; a < unit.adults.count; ++a) {
    // Health, children and housing do not enter the taxes, so they are computed here, outside the
    // inner loops.
    const AdultsTaxes tax = adults_taxes(p, in, unit, pass, unit.adults.value[a]);
    for (int h1 = 0; h1 < unit.health_1.count; ++h1) {
      for (int h2 = 0; h2 < unit.health_2.count; ++h2) {
        for (int c = 0; c < unit.children.count; ++c) {
          for (int o = 0; o < unit.owner.count; ++o) {
            const bool owner = unit.owner.value[o] == 1;
            // Owners vary by having a mortgage or not, renters by the second draw, so the
            // innermost loop runs over a different mixture for each.
            const MixtureStates& inner = owner ? unit.mortgage : unit.second_draw;
            for (int i = 0; i < inner.count; ++i) {
              Uk3State s;
              s.pass = pass;
              s.adults = unit.adults.value[a];
              s.children = unit.children.value[c];
              s.health_1 = unit.health_1.state[h1];
              s.health_2 = unit.health_2.state[h2];
              s.owner = owner;
              s.mortgage = owner && inner.value[i] == 1 ? in.e[40] : 0.0;
              s.rent = !owner && inner.value[i] == 1 ? in.e[39] : 0.0;
              const double w = unit.adults.weight[a] * unit.health_1.weight[h1] *
                               unit.health_2.weight[h2] * unit.children.weight[c] *
                               unit.owner.weight[o] * inner.weight[i];
              const StateOutcome out = evaluate_state(p, in, unit, tax, s);

              double components = 0.0;
              for (int k = 1; k <= 7; ++k) {
                t.benefits(k) += w * out.benefits(k);
                components += out.benefits(k);
              }
              for (int k = 1; k <= 8; ++k) t.taxes(k) += w * out.taxes(k);
              if (pass == 1) t.childcare_cost += w * in.e[38];
              // A value below -1 in element 86 asks for the computed disability amount, before
              // take-up, as the health cost; otherwise the element itself is the cost.
              t.health_cost += w * (in.e[86] < -1.0 ? out.disability_before_take_up : in.e[86]);
              t.housing_cost += w * (s.rent + s.mortgage);
              const double owner_amount = owner ? in.e[31] / 52.0 : 0.0;
              // The state pension is in the net incomes and again in component 1, so one of them
              // is taken out. Of an untaxed pension of 150, 150 + 150 - 150 remains.
              t.net_income += w * (out.net_incomes + components - out.state_pension -
                                   in.e[11] - in.e[12] - in.e[13] - in.e[14] +
                                   in.investment_negative_1 + in.investment_negative_2 +
                                   owner_amount);
              t.weights += w;
            }
          }
        }
      }
    }
  }
  // Written as a negated test so that a weight sum that is not a number also stops the run.
  if (!(std::fabs(t.weights - 1.0) <= 0.00001)) {
    tax_fatal_stop({"problem in evaluating weights for calculating taxes and benefits",
                    "please contact the TOVEK for support"});
  }
}

}  // namespace

void uk4_benefit_cap(const Uk3Parameters& p, int adults, int children, BenefitVector& amounts) {
  double total = 0.0;
  for (int k = 1; k <= 7; ++k) total += amounts(k);
  // A carers allowance of at least 0.01 lifts the cap altogether when row 198 is not zero.
  const bool carer_exempt = amounts(7) >= 0.01 && round_code(p.x(198, 1), "a whole number in row 198 of column 1 of the tax schedule table") != 0;
  if (carer_exempt) return;
  const double limit = (adults == 2 || children >= 1) ? p.x(110, 1) : p.x(111, 1);
  // Cuts in component order until the total meets the limit. Components 1 and 2 of 20 and 30 with
  // a total of 130 and a limit of 100: the first goes to 0, the second loses 10, the rest are
  // untouched.
  for (int k = 1; k <= 7 && total > limit; ++k) {
    const double cut = std::min(total - limit, amounts(k));
    amounts(k) -= cut;
    total -= cut;
  }
}

namespace {

void run_passes(const Uk3Parameters& p, SharedInputBlock& in, const UnitContext& unit,
                Uk3Totals& result);

}  // namespace

void uk3_run_regime(int regime, int age, int year, const PolicyView& policy,
                    const ScheduleView& x, double& net_income, double& cost1, double& cost2,
                    double& cost3, BenefitVector& benefits, TaxVector& taxes) {
  // The block is shared, and draw_take_up rescales the draw in it, so another run needs the block
  // filled afresh to start from the same draw.
  SharedInputBlock& in = shared_input_block();
  Uk3Parameters& p = regime == 4 ? uk4_parameters() : uk3_parameters();
  uk3_parameter_setup(age, year, policy, x, in, p);

  UnitContext unit;
  unit.age = age;
  unit.year = year;
  unit.policy = &policy;
  unit.draws = draw_take_up(in, uk_take_up_probability(policy, in, age));
  const double share = taxable_pension_share(age, policy);
  // Earnings and other income less the contribution, plus positive investment income and the
  // taxable share of the pension. Negative investment income is left out here and enters net
  // income directly.
  unit.I1 = in.e[3] + in.e[107] - in.e[11] + in.investment_positive_1 + share * in.e[15];
  unit.I2 = in.e[4] + in.e[108] - in.e[12] + in.investment_positive_2 + share * in.e[16];
  unit.adults = adult_states(in.e[19]);
  unit.children = child_states(in.e[20]);
  unit.owner = binary_states(in.e[32]);
  unit.mortgage = binary_states(in.e[33]);
  unit.second_draw = binary_states(unit.draws.second_draw);
  // The ten probabilities of adult 1 are elements 87 to 96, those of adult 2 elements 97 to 106.
  unit.health_1 = health_states(in, 87);
  unit.health_2 = health_states(in, 97);

  Uk3Totals result;
  run_passes(p, in, unit, result);
  net_income = result.net_income;
  cost1 = result.childcare_cost;
  cost2 = result.health_cost;
  cost3 = result.housing_cost;
  benefits = result.benefits;
  for (int k = 1; k <= 8; ++k) taxes(k) = result.taxes(k);
}

namespace {

void run_passes(const Uk3Parameters& p, SharedInputBlock& in, const UnitContext& unit,
                Uk3Totals& result) {
  const int age = unit.age;
  // From the age limit on the pension rules stand alone, with no comparison against another pass.
  if (age >= in.age_limit) {
    run_pass(p, in, unit, 3, result);
    return;
  }
  run_pass(p, in, unit, 1, result);
  // The second rules need both employment codes at zero and one of the two qualifying ages
  // reached, so in effect the lower age decides.
  const bool second_rules = in.employment_code_1 + in.employment_code_2 == 0 &&
                            (age >= p.qualifying_age_1 || age >= p.qualifying_age_2);
  if (!second_rules) return;
  Uk3Totals second;
  // Kept in its own totals so that the results of the first pass survive for the comparison. One
  // set is then taken whole: net incomes of 100 and 100 give the second, 100 and 99 the first.
  run_pass(p, in, unit, 2, second);
  // The unit is better off under the second rules unless the first give it
  // strictly more.
  if (!(result.net_income > second.net_income)) result = second;
}

}  // namespace

}  // namespace taxes
