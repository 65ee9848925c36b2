/*
 * Turns a benefit unit's age, wealth, incomes and children into weekly housing, childcare and
 * other committed costs. The housing division settles ownership first, then the mortgage
 * indicator, then splits wealth into equity and financial parts, and sizes debt, housing return
 * and rent last, because debt needs the equity and rent needs the ownership result. The three
 * entry points do not call one another, but share the rule that an empty dependant list falls back
 * on the plain child count. A negative rent, mortgage or childcare cost stops the run.
 */
#include "decisions/budget/unit_costs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/tax_interface_tables.h"

namespace {

double sum_ages(const DependantList& a, int first, int last) {
  double s = 0.0;
  for (int age = first; age <= last; ++age) s += a[static_cast<std::size_t>(age)];
  return s;
}

// Tests the sum rather than each age, so a tiny rounding residue still counts as an empty list.
bool no_dependant_ages(const DependantList& a) { return sum_ages(a, 0, 20) < 0.1; }

// Logistic coefficients (a, b) of an age-banded table: band i (0-based) is the
// first whose upper age limit the age does not exceed, or the last band;
// its pair sits at elements first_element + 2 i and first_element + 2 i + 1.
struct Logit {
  double a, b;
};
Logit banded_pair(const OptionRecord& hp, int age, int first_limit, int step, int limited_bands,
                  int first_element) {
  // Age 40 with first limit 25 and step 5 passes 25, 30 and 35 but not 40, giving band 3; from
  // first element 6 that reads elements 12 and 13.
  int band = 0;
  while (band < limited_bands && age > first_limit + step * band) ++band;
  return {hp(first_element + 2 * band), hp(first_element + 2 * band + 1)};
}

double logistic(double z) { return std::exp(z) / (1.0 + std::exp(z)); }

// ln(52 W / g): the logistic rules read wealth as a full stock in prices of
// the model base year. Below the ownership threshold no rule is evaluated, so
// a non-positive stock here means the threshold itself is negative.
double log_wealth(double W, double g) {
  const double stock = 52.0 * W / g;
  // Written as a negation so that a NaN stock stops here too; a test for zero or less would let it
  // through to the logarithm.
  if (!(stock > 0.0))
    fatal_stop({"housing rules: wealth " + format("%g", 52.0 * W) +
                    " reaches the ownership and mortgage rules, which need positive wealth",
                "expected HousingParameters element 2 (wealth below which no unit owns) to be 0 "
                "or more"});
  return std::log(stock);
}

// A uniform draw decides (1 or 0); without one the probability is kept,
// snapped to 0 below 0.05 and to 1 above 0.95.
double indicator_or_probability(double p, bool drawn, double draw) {
  if (drawn) return p > draw ? 1.0 : 0.0;
  if (p < 0.05) return 0.0;
  if (p > 0.95) return 1.0;
  return p;
}

[[noreturn]] void negative_cost(const char* what) {
  fatal_stop({std::string(what) + " costs are negative - check model parameters",
              "contact TOVEK if problem persists"});
}

double rent(const Job& job, const HousingInputs& in, double young, double older, double incomes) {
  const OptionRecord& hp = job.options.HousingParameters;
  const bool single = in.adults < 1.5;
  // Truncation lets two children aged 0 to 12 share a room, while older dependants add one each:
  // three young children give 1 + 0 + 1 = 2 rooms.
  const int rooms = static_cast<int>(0.5 * young) + nint(older) + 1;
  int low = 141;
  if (rooms <= 1) {
    if (single && in.age <= nint(hp(134)))
      low = 136;
    else if (in.age < nint(hp(133)))
      low = 138;
    else
      low = 137;
  } else if (rooms == 2) {
    low = 139;
  } else if (rooms == 3) {
    low = 140;
  }
  const int high = low + 8;
  // Income is spread over household size: a lone adult with three young children divides by 1 +
  // 0.9 = 1.9, so 10 becomes about 5.26.
  const double q = incomes / ((in.adults - 1.0 + older) * 0.5 + 1.0 + 0.3 * young);
  // Equal income bounds make the blend a step at the bound, not 0 / 0.
  const double span = hp(150) - hp(142);
  double theta = span != 0.0 ? (q - hp(142)) / span : (q >= hp(142) ? 1.0 : 0.0);
  theta = std::clamp(theta, 0.0, 1.0);
  const double index = financial_year_value(
      job, tax_table_year_index(job, in.year, "the rent index"), 8, "the rent index");
  const double cost = ((1.0 - theta) * hp(low) + theta * hp(high)) * index;
  if (cost < 0.0) negative_cost("rent");
  return cost;
}

}  // namespace

void WEALTHDIVISION(const Job& job, const HousingInputs& in, HousingDivision& out) {
  const JobOptions& o = job.options;
  const OptionRecord& hp = o.HousingParameters;
  const DependantList& a = *in.dependants;
  // The zeros matter: V, D, M, R and the rent are assigned only in some branches below, and H
  // stays 0 for a unit in debt.
  out = HousingDivision{};

  double young = sum_ages(a, 0, 12);
  double older = sum_ages(a, 13, 20);
  if (no_dependant_ages(a)) {
    young = in.children;
    older = 0.0;
  }
  const double W = in.liquid_wealth + in.isa_balance;
  const double g = std::pow(1.0 + hp(1), in.year - nint(o.ModelOptions(12)));
  const bool single = in.adults < 1.5;

  // Tested before the upper threshold, so this one wins if the two overlap; wealth exactly at the
  // limit gives no ownership.
  if (hp(2) / 52.0 * g >= W) {
    out.U = 0.0;
  } else if (W > hp(3) / 52.0 * g) {
    out.U = 1.0;
  } else {
    const Logit c = banded_pair(hp, in.age, 25, 5, 13, single ? 6 : 35);
    const double p = logistic(c.a + c.b * log_wealth(W, g));
    out.U = indicator_or_probability(p, in.ownership_draw >= 0.0, in.ownership_draw);
  }

  if (out.U > 0.00001) {
    const Logit c = banded_pair(hp, in.age, 30, 10, 5, single ? 66 : 79);
    const double p = logistic(c.a + c.b * log_wealth(W, g));
    out.V = indicator_or_probability(p, in.mortgage_draw > 0.00001, in.mortgage_draw);
  }

  // The split uses liquid wealth alone; the ISA balance counts in W for the ownership, mortgage
  // and debt-size rules but does not enter H, W1 or W2.
  const double w = in.liquid_wealth;
  const double incomes = in.income_a + in.income_b;
  if (w < 0.0) {
    out.W1 = in.wealth_share1 * w;
    out.W2 = (1.0 - in.wealth_share1) * w;
    const double Q = std::max(incomes, 0.7 * in.wage_rate * o.EconomyOptions(8));
    // An income base below 1 takes ratio 1 instead of dividing by almost nothing. Debt 10 on
    // income 100 with a ceiling ratio of 2 goes 0.1 / 2 = 5% of the way from the base rate to the
    // ceiling rate.
    const double debt_ratio = Q < 1.0 ? 1.0 : -w / Q;
    out.X = in.borrowing_rate + (in.borrowing_rate_ceiling - in.borrowing_rate) *
                                    std::min(1.0, debt_ratio / o.ExpectationOptions(13));
  } else {
    const double h9 =
        o.schedules.column9(tax_table_age_index(job, in.age, "the housing share of wealth"));
    out.H = w * h9;
    out.W1 = in.wealth_share1 * w * (1.0 - h9);
    out.W2 = (1.0 - in.wealth_share1) * w * (1.0 - h9);
    out.X = in.wealth_return_factor - 1.0;
  }
  out.I1 = out.X * out.W1;
  out.I2 = out.X * out.W2;

  if (out.V > 0.00001) {
    const Logit c = banded_pair(hp, in.age, 25, 5, 8, single ? 93 : 112);
    // Linear, not logistic: m is debt as a multiple of equity, held between 0 and 20. With m = 2
    // and equity 40 the debt is 80.
    const double m = std::clamp(c.a + c.b * log_wealth(W, g), 0.0, 20.0);
    out.D = m * out.H;
    out.M = hp(131) * out.D;
    if (out.M < 0.0) negative_cost("mortgage");
  }

  // A fractional U passes both tests, so the unit gets a housing return and a rent, neither
  // weighted by U here.
  if (out.U > 0.00001) out.R = (out.H + out.D) * (in.housing_return_factor - 1.0);
  if (out.U < 0.99999) out.rent = rent(job, in, young, older, incomes);
}

double CHILDCARE(const Job& job, int year, double adults, double children, const DependantList& a,
                 double employment1, double employment2) {
  double d, e, f;
  if (no_dependant_ages(a)) {
    // Spreads the children evenly over 18 single years of age: 3, 2 and 9 of them fall in the
    // groups, and the remaining 4 carry no cost. Three children give 0.5, 1/3 and 1.5.
    d = 3.0 * children / 18.0;
    e = 2.0 * children / 18.0;
    f = 9.0 * children / 18.0;
  } else {
    d = sum_ages(a, 0, 2);
    e = sum_ages(a, 3, 4);
    f = sum_ages(a, 5, 13);
  }
  if (d + e + f < 0.5) return 0.0;

  const OptionRecord& eo = job.options.EmploymentOptions;
  double c = 1.0;
  if (eo(1) >= 0.5) {
    if (eo(2) > 0.5)
      c = 2.0;
    else if (eo(22) > 0.5)
      c = eo(23) - 1.0;
  }
  // The cost scales with the code's share of full time, 2 l / c: without a
  // working code above 0 that share does not exist.
  if (!(c > 0.0))
    fatal_stop({"childcare costs: EmploymentOptions element 23 is " + format("%g", eo(23)),
                "expected at least 2 employment options when element 22 is set"});
  const double l = std::trunc(adults < 1.5 ? employment1 : std::min(employment1, employment2));
  const OptionRecord& ec = job.options.EconomyOptions;
  const double part_time = d * ec(19) + e * ec(22) + f * ec(25);
  const double full_time = d * ec(18) + e * ec(21) + f * ec(24);
  // Piecewise linear through 0 at no work, the part-time cost at c / 2 and the full-time cost at
  // c. With c = 3 and l = 2 the cost is one third full time plus two thirds part time.
  double cost = l > c / 2.0
                    ? (l - c / 2.0) * (2.0 / c) * full_time + (c - l) * (2.0 / c) * part_time
                    : part_time * 2.0 * l / c;
  cost *= financial_year_value(job, tax_table_year_index(job, year, "the childcare index"), 9,
                               "the childcare index");
  if (cost < 0.0) negative_cost("childcare");
  return cost;
}

double compute_other_committed_expenditure(const Job& job, int age, int year, double adults,
                                           double children, const DependantList& a) {
  const double counted = no_dependant_ages(a) ? children : sum_ages(a, 0, 13);
  const double scale = 0.3 * counted + 1.0 + 0.5 * (adults + children - counted);

  const Array2<double>& bands = job.derived.CommittedExpenditureBandFactors;
  const int year_idx = tax_table_year_index(job, year, "the committed-expenditure bands");
  auto band = [&](int column) { return bands(year_idx, column); };
  auto between = [&](int column, double weight) {
    return (1.0 - weight) * band(column) + weight * band(column + 1);
  };
  double value;
  // Column 1 holds up to age 21, columns 2 to 6 are centred on 29.5, 39.5 and so on to 69.5, and
  // column 7 holds from 75. Age 45 therefore takes 0.45 of column 3 and 0.55 of column 4.
  if (age <= 21)
    value = band(1);
  else if (age < 30)
    value = between(1, (age - 21) / 8.5);
  else if (age < 70) {
    const int decade = (age - 30) / 10;  // 30-39: columns 2 and 3, ..., 60-69: 5 and 6
    value = between(2 + decade, (age - (29.5 + 10.0 * decade)) / 10.0);
  } else if (age <= 75)
    value = between(6, (age - 69.5) / 5.5);
  else
    value = band(7);
  return scale * value;
}
