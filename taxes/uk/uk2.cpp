/*
 * Works out net income, costs, benefits and taxes of one unit by summing weighted cases.
 * Parameters are set up first, then take-up is settled once and shared by the passes, so their
 * results rest on the same decisions. Within a case the order is fixed: tax gives after-tax
 * income, that income sets the cash benefits, and both together are the means for housing and
 * council tax benefit. Settling take-up also changes the draw held in the shared input block.
 */
#include <algorithm>
#include <cmath>

#include "regimes.h"
#include "shared_inputs.h"
#include "uk2_parameters.h"

// UK tax function 2: the unit from the shared input block, the expectation
// over its mixture of adults (and in the working-age pass of children) and
// over take-up when no draw is given. The working-age pass is followed by a
// second pass for a non-working unit past the second-pass or pension-credit
// age, whose results stand unless the working-age pass leaves more.

namespace taxes {
namespace {

using uk2::Uk2Parameters;

struct Case {
  int count = 0;
  double weight = 1.0;
};

// A whole count, or the two whole counts around a fraction with linear weights.
struct Mixture {
  // Only the first size entries count. An unused second entry keeps its default weight of 1, so a
  // loop running past size would add a false case.
  Case cases[2];
  int size = 1;
};

// 1.25 adults become one adult with weight 0.75 and two with 0.25. The fractional branch presumes
// a value between 1 and 2, since outside that range one weight would be negative.
Mixture adult_mixture(double adults) {
  Mixture m;
  // The tolerance keeps rounding noise from splitting a unit: 1.99995 is taken as 2.
  if (std::fabs(adults - std::round(adults)) >= 0.0001) {
    m.cases[0] = {1, 2.0 - adults};
    m.cases[1] = {2, adults - 1.0};
    m.size = 2;
  } else {
    m.cases[0] = {static_cast<int>(std::round(adults)), 1.0};
  }
  return m;
}

Mixture child_mixture(double children) {
  Mixture m;
  if (std::fabs(children - std::round(children)) >= 0.0001) {
    const int k = static_cast<int>(std::trunc(children));
    // The distance to the next whole number is the weight of the lower count: 2.25 children give 3
    // - 2.25 = 0.75 for two and 0.25 for three.
    const double lower = std::trunc(children + 1.0) - children;
    m.cases[0] = {k, lower};
    m.cases[1] = {k + 1, 1.0 - lower};
    m.size = 2;
  } else {
    m.cases[0] = {static_cast<int>(std::round(children)), 1.0};
  }
  return m;
}

// Weighted sums over the cases. Both arrays are used from index 1, benefit slots 4, 6 and 7 stay
// 0, and cost1 is filled by the working-age pass alone.
struct Results {
  double net = 0, cost1 = 0, cost3 = 0;
  double benefits[8] = {};
  double taxes[9] = {};
};

// Both factors are 0 or 1 when a draw is given and probabilities otherwise. Housing results are
// multiplied by both, so they need the first decision as well as the second.
struct TakeUp {
  double benefit = 0;  // tG
  double other = 0;    // tO
};

// Without work the probability depends on age, then on children or adults. With work it comes from
// income bands, and a band count of zero or less means no take-up.
double take_up_probability(const SharedInputBlock& in, const Uk2Parameters& par, int age) {
  const PolicyView& P = par.policy;
  if (std::max(in.employment_code_1, in.employment_code_2) == 0) {
    if (age < in.age_limit) return in.e[20] < 0.5 ? P(175) : P(176);
    return in.e[19] < 1.5 ? P(178) : P(179);
  }
  const int bands = round_code(P(149), "a take-up band count in policy parameter 149");
  if (bands <= 0) return 0.0;
  const double income = in.e[3] + in.e[4] + in.e[107] + in.e[108] + in.e[15] + in.e[16];
  for (int band = 1; band <= bands; ++band) {
    // Probabilities and income limits alternate: childless units read 151, 153 and so on with
    // limits in 152, 154, units with children 162, 164 with limits in 163, 165. The last band has
    // no limit, so the slot after it is not read.
    const int at = in.e[20] < 0.5 ? 149 + 2 * band : 160 + 2 * band;
    if (band == bands || income < P(at + 1) * in.e[114]) return P(at);
  }
  return 0.0;
}

// One decision on the draw: taken up when the probability exceeds it; the
// draw is rescaled to the part of the unit interval left for the next one.
double decide(double probability, double& draw) {
  // A draw of 0.3 against 0.6 is taken up and leaves 0.5; against 0.2 it is refused and leaves 0.1
  // / 0.8 = 0.125. Equality refuses, so with a non-negative draw a probability of 0 never reaches
  // the division below.
  if (probability <= draw) {
    if (probability < 1.0) draw = (draw - probability) / (1.0 - probability);
    return 0.0;
  }
  draw /= probability;
  return 1.0;
}

// A negative draw in slot 34 asks for expected values, and the probabilities themselves then serve
// as factors.
TakeUp take_up(SharedInputBlock& in, const Uk2Parameters& par, int age) {
  const double g = take_up_probability(in, par, age);
  TakeUp t;
  double draw = in.e[34];
  if (draw >= 0.0) {
    t.benefit = decide(g, draw);
    t.other = decide(in.e[35], draw);
  } else {
    t.benefit = g;
    t.other = in.e[35];
  }
  // The rescaled draw replaces the original, so a later reader of slot 34 sees what is left after
  // two decisions.
  in.e[34] = draw;
  return t;
}

// The minimum-award tests of housing benefit and council tax benefit: the
// absolute minimum, and the pair (amount, share of income) that both fail.
struct MinimumTests {
  double hb_amount, hb_share, ctb_amount, ctb_share;
};

struct HousingInputs {
  // Counts benefits as paid, after their own minimum tests, so a refused award does not reduce
  // housing benefit.
  double income;              // Yh
  double childcare;           // slot 38, or 0 in the second pass
  double personal;            // personal allowance without the per-child amount
  double per_child;           // c1[48]·p in the working-age pass, else 0
  MinimumTests minimum;
};

struct HousingResult {
  double benefit5 = 0;  // housing benefit net of ownership, plus CTB less council tax, taken up
  double cost3 = 0;
};

// Awards full rent and council tax while income is below the applicable amount, then tapers each
// separately. With rent 100, council tax 20, an excess of 70 and tapers of 0.5 and 0.2, they fall
// to 65 and 6, and a renter with full take-up gets 65 + 6 - 20 = 51.
HousingResult housing_and_council_tax(const SharedInputBlock& in, const Uk2Parameters& par,
                                      const TakeUp& t, int adults, int children,
                                      const HousingInputs& h) {
  const double p = par.p, w = par.w, hh = par.h;
  const int higher = std::max(in.employment_code_1, in.employment_code_2);
  const int full_time = in.full_time_code;
  // The row 55 addition for work is strictest for a single person without children, who must match
  // the full-time code; a lone parent needs any work, and a couple needs either full-time work or
  // children plus any work.
  double premium = 0.0;
  if (adults == 2) {
    premium = par.c1(53) * p;
    if (higher == full_time || (children > 0 && higher > 0)) premium += par.c1(55) * p;
  } else if (children > 0) {
    premium = par.c1(54) * p;
    if (in.employment_code_1 > 0) premium += par.c1(55) * p;
  } else {
    premium = par.c1(52) * p;
    if (in.employment_code_1 == full_time) premium += par.c1(55) * p;
  }
  const double family = children > 0 ? par.c1(49) * p : 0.0;
  const double applicable = premium + h.childcare + h.personal + children * h.per_child + family;
  // Each group of rows starts with rent, followed by council tax for one adult and for two: a
  // couple with one child reads rows 86 and 88.
  const int row = children == 0 ? 80 : children == 1 ? 86 : 92;
  const double max_hb = par.c1(row) * hh;
  const double council_tax = par.c1(row + (adults == 2 ? 2 : 1)) * hh;
  double hb = max_hb;
  double ctb = council_tax;
  if (h.income >= applicable) {
    const double excess = h.income - applicable;
    hb = max_hb - excess * par.c1(56);
    // Failing the absolute minimum is enough to lose the award, while the second pair must fail
    // together. With minimums of zero or more this also removes a negative result of the taper.
    if (hb < par.c1(60) * w || (hb < h.minimum.hb_amount && hb < h.minimum.hb_share * h.income)) {
      hb = 0.0;
    }
    ctb = council_tax - excess * par.c1(57);
    if (ctb < par.c1(61) * w ||
        (ctb < h.minimum.ctb_amount && ctb < h.minimum.ctb_share * h.income)) {
      ctb = 0.0;
    }
  }
  HousingResult r;
  const double owner = in.e[32];
  // Council tax is subtracted in full, so the figure can be negative, as for an owner whose
  // council tax benefit has tapered away.
  r.benefit5 = (hb * (1.0 - owner) + ctb - council_tax) * t.other * t.benefit;
  // An owner's housing cost counts only in the proportion of slot 33, a renter's in full.
  r.cost3 = max_hb * (1.0 - (1.0 - in.e[33]) * owner) * t.other * t.benefit;
  return r;
}

// The part of net income every case shares: contributions, debt interest.
double outgoings(const SharedInputBlock& in) {
  return -in.e[11] - in.e[12] - in.e[13] - in.e[14] + in.investment_negative_1 +
         in.investment_negative_2;
}

struct Adults {
  double a1 = 0, a2 = 0;  // after-tax incomes
  double mr1 = 0, mr2 = 0;
  double record[9] = {};
};

// Taxes each adult separately and sums their records. Any pension goes to the first adult, and
// with one adult the second's figures stay 0, so callers can add both without checking.
Adults tax_adults(const SharedInputBlock& in, const Uk2Parameters& par, int adults,
                  double t1, double t2, double pension, int schedule) {
  Adults out;
  double record[9];
  const uk2::Uk2Tax tax1 = uk2::uk2_income_tax_and_ni(par, in, t1 + pension, in.e[3], in.e[11],
                                                      in.e[13], schedule, record);
  for (int e = 1; e <= 8; ++e) out.record[e] += record[e];
  // Slot 11 was taken off in t1 and is added back here, so means are measured before
  // contributions; outgoings() takes it off net income once.
  out.a1 = t1 + pension + in.e[11] - tax1.total;
  out.mr1 = tax1.marginal;
  if (adults == 2) {
    const uk2::Uk2Tax tax2 = uk2::uk2_income_tax_and_ni(par, in, t2, in.e[4], in.e[12], in.e[14],
                                                        schedule, record);
    for (int e = 1; e <= 8; ++e) out.record[e] += record[e];
    out.a2 = t2 + in.e[12] - tax2.total;
    out.mr2 = tax2.marginal;
  }
  return out;
}

void add_taxes(Results& r, const Adults& ad, double weight) {
  for (int e = 1; e <= 8; ++e) r.taxes[e] += ad.record[e] * weight;
}

// Income-support type benefit, tax credits and child benefit of one case.
struct WorkingAgeBenefits {
  double support = 0, credits = 0, child_benefit = 0;
};

// The top-up comes first because its withdrawal lowers q, the share of an extra unit of income the
// unit keeps, and q then decides whether credits may be paid beside it.
WorkingAgeBenefits working_age_benefits(const SharedInputBlock& in, const Uk2Parameters& par,
                                        const TakeUp& t, int age, int adults, int children,
                                        double t1, double t2, const Adults& ad, double y) {
  const double p = par.p, w = par.w;
  const double tg = t.benefit;
  // For a couple the extra income is split by slot 10: marginal rates of 0.3 and 0.2 with a split
  // of 0.6 keep 0.42 + 0.32 = 0.74.
  double q = adults == 2 ? (1.0 - ad.mr1) * in.e[10] + (1.0 - ad.mr2) * (1.0 - in.e[10])
                         : 1.0 - ad.mr1;
  WorkingAgeBenefits b;

  const double capital = in.e[5] + in.e[6] + in.e[27];
  double applicable = 0.0;
  if (adults == 2) {
    applicable = children * par.c1(75) * w + par.c1(71) * w;
  } else {
    applicable = children > 0 ? children * par.c1(75) * w + par.c1(70) * w : par.c1(69) * w;
  }
  const double disregard = (adults == 2 ? par.c1(115) : par.c1(114)) * p;
  // Capital above the disregard is treated as yearly income at the row 116 rate and spread over 52
  // weeks: 5200 too much at 0.1 counts as 10.
  const double tariff = std::max(0.0, (capital - disregard) * par.c1(116) / 52.0);
  const double amount = std::max(0.0, applicable - y - tariff);
  const double withdrawal = amount > 0.00001 ? -1.0 : 0.0;
  const double offered = amount * tg;
  // Meeting either minimum is enough. The award falls one for one with income, so full take-up
  // brings q to 0.
  if (offered >= par.c1(146) * w || offered >= par.c1(147) * (t1 + t2)) {
    b.support = offered;
    q *= 1.0 + withdrawal * tg;
  }

  const double z = t1 + t2 + in.e[11] + in.e[12];
  const int higher = std::max(in.employment_code_1, in.employment_code_2);
  const bool full_time = higher == in.full_time_code;
  double maximum = 0.0, wtc = 0.0, wtc_rate = 0.0;
  // When this fails, maximum stays 0, which also makes the child credit use its own threshold in
  // row 39.
  if (full_time || (children > 0 && higher > 0 &&
                    age >= round_code(par.c1(34), "an age limit of the tax schedule table"))) {
    maximum = par.c1(23) * w + par.c1(28) * in.e[38];
    if (full_time) maximum += par.c1(25) * w;
    if (adults == 2 || children > 0) maximum += par.c1(24) * w;
    const double start = par.c1(29) * p, second = par.c1(31) * p;
    if (z < start) {
      wtc = maximum;
    } else if (z < second) {
      wtc = maximum - (z - start) * par.c1(30);
      wtc_rate = -par.c1(30);
    } else {
      // Continues from the amount reached at the second threshold, so the credit does not jump
      // there.
      wtc = maximum - (second - start) * par.c1(30) - (z - second) * par.c1(32);
      wtc_rate = -par.c1(32);
    }
    if (wtc < 0.0) wtc = 0.0, wtc_rate = 0.0;
  }
  double ctc = 0.0, ctc_rate = 0.0;
  if (children >= 1) {
    const double family = par.c1(36) * w;
    const double full = children * par.c1(38) * w + family;
    const double threshold = maximum > 0.0 ? par.c1(29) * p : par.c1(39) * p;
    const double upper = par.c1(41) * p;
    // The child credit stays whole while any working credit is left, so the two are not tapered at
    // once. After that the taper runs on from their sum: full 110, maximum 140, income 500 over
    // the threshold at 0.4 give 250 - 200 = 50.
    if (wtc >= 0.00001 || z < threshold) {
      ctc = full;
    } else if (z < upper) {
      ctc = std::max(full + maximum - (z - threshold) * par.c1(40), family);
      ctc_rate = -par.c1(40);
    } else {
      const double d = (z - upper) * par.c1(42);
      // Past the upper threshold even the family amount tapers, and the result can be negative
      // until the minimum test on the total clears it.
      ctc = std::max(full + maximum - (upper - threshold) * par.c1(40) - d, family - d);
      ctc_rate = -par.c1(42);
    }
  }
  double total = wtc + ctc;
  double rate = wtc_rate + ctc_rate;
  if (total < par.c1(33) * w) total = 0.0, rate = 0.0;
  const double credits = total * tg;
  if (credits >= par.c1(150) * w || credits >= par.c1(151) * (t1 + t2)) {
    // If an extra unit of income would leave the unit worse off, only the larger of top-up and
    // credits is paid, and a tie keeps the top-up.
    if (q + rate * tg >= 0.0) {
      b.credits = credits;
    } else if (b.support < credits) {
      b.support = 0.0;
      b.credits = credits;
    }
  }
  if (children > 0) {
    b.child_benefit = ((children - 1) * par.c1(65) * w + par.c1(64) * w) * tg;
  }
  return b;
}

Results working_age_pass(const SharedInputBlock& in, const Uk2Parameters& par, const TakeUp& t,
                         int age, double t1, double t2) {
  Results r;
  const Mixture adults = adult_mixture(in.e[19]);
  const Mixture children = child_mixture(in.e[20]);
  const double p = par.p, w = par.w;
  for (int ai = 0; ai < adults.size; ++ai) {
    const int a = adults.cases[ai].count;
    // Tax does not depend on the children, so it is computed once for each adult case, outside the
    // inner loop.
    const Adults ad = tax_adults(in, par, a, t1, t2, 0.0, 1);
    // Slot 29 raises the means for benefits but is not added to net income.
    const double y = ad.a1 + ad.a2 + in.e[29];
    for (int ci = 0; ci < children.size; ++ci) {
      const int k = children.cases[ci].count;
      // The two mixtures multiply: 1.25 adults and 2.5 children give one adult with two children a
      // weight of 0.75 x 0.5 = 0.375.
      const double weight = adults.cases[ai].weight * children.cases[ci].weight;
      const WorkingAgeBenefits b = working_age_benefits(in, par, t, age, a, k, t1, t2, ad, y);
      const HousingInputs h{y + b.support + b.credits + b.child_benefit, in.e[38],
                            (a == 2 ? par.c1(47) : par.c1(45)) * p, par.c1(48) * p,
                            {par.c1(154) * w, par.c1(155), par.c1(158) * w, par.c1(159)}};
      const HousingResult hr = housing_and_council_tax(in, par, t, a, k, h);
      r.net += (b.support + b.credits + b.child_benefit + hr.benefit5 + ad.a1 + ad.a2 +
                outgoings(in)) *
               weight;
      r.cost1 += in.e[38] * weight;
      r.cost3 += hr.cost3 * weight;
      r.benefits[1] += b.support * weight;
      r.benefits[2] += b.credits * weight;
      r.benefits[3] += b.child_benefit * weight;
      r.benefits[5] += hr.benefit5 * weight;
      add_taxes(r, ad, weight);
    }
  }
  return r;
}

// The guarantee falls at the row 24 rate up to the threshold and at the row 25 rate beyond it. A
// guarantee of 150, threshold 120, rates 1 and 0.4 and income 130 give 150 - 120 - 4 = 26.
double pension_credit(const SharedInputBlock& in, const Uk2Parameters& par, int adults,
                      double y) {
  const double disregard = (adults == 2 ? par.c3(40) : par.c3(39)) * par.p;
  const double tariff =
      std::max(0.0, (in.e[5] + in.e[6] + in.e[27] - disregard) * par.c3(41) / 52.0);
  const double income = y + tariff;
  const double g = adults == 2 ? par.guarantee_couple : par.guarantee_single;
  const double s = adults == 2 ? par.threshold_couple : par.threshold_single;
  if (income < s) return std::max(0.0, g - par.c3(24) * income);
  return std::max(0.0, g - par.c3(24) * s - (income - s) * par.c3(25));
}

// The second pass (2) of a non-working unit and the pension-age pass (3): the
// adult cases with the lower child count, no tax credits, no child benefit.
Results later_pass(const SharedInputBlock& in, const Uk2Parameters& par, const TakeUp& t, int age,
                   double t1, double t2, int pass) {
  Results r;
  const Mixture adults = adult_mixture(in.e[19]);
  const int k = child_mixture(in.e[20]).cases[0].count;
  const double p = par.p, w = par.w;
  // Pass 2 can start at either of two ages. Before the pension-credit age it uses column 2
  // amounts, from then on the pension credit of column 3.
  const bool before_credit_age = pass == 2 && age < par.pension_credit_age;
  for (int ai = 0; ai < adults.size; ++ai) {
    const int a = adults.cases[ai].count;
    const double weight = adults.cases[ai].weight;
    const double pension =
        pass == 3 ? (a == 2 ? par.state_pension_couple : par.state_pension_single) : 0.0;
    const Adults ad = tax_adults(in, par, a, t1, t2, pension, pass == 2 ? 2 : 3);
    const double y = ad.a1 + ad.a2 + in.e[29];

    double amount = 0.0;
    if (before_credit_age) {
      const double base = (a == 2 ? par.c2(13) : par.c2(12)) * w;
      const double disregard = (a == 2 ? par.c2(40) : par.c2(39)) * p;
      const double capital = in.e[5] + in.e[6] + in.e[27];
      amount = std::max(0.0, base - y - std::max(0.0, (capital - disregard) * par.c2(41) / 52.0));
    } else {
      amount = pension_credit(in, par, a, y);
    }
    const double offered = amount * t.benefit;
    // The minimum follows the pass, not the age: pass 2 keeps column 2 here even when the amount
    // came from pension_credit().
    const double minimum = pass == 2 ? par.c2(48) * w : par.c3(48) * w;
    const double minimum_share = pass == 2 ? par.c2(49) : par.c3(49);
    const double paid =
        offered >= minimum || offered >= minimum_share * (t1 + pension + t2) ? offered : 0.0;

    HousingInputs h{y + paid, pass == 2 ? 0.0 : in.e[38], 0.0, 0.0, {}};
    if (before_credit_age) {
      h.personal = (a == 2 ? par.c2(17) : par.c2(16)) * p;
      h.minimum = {par.c2(52) * w, par.c2(53), par.c2(56) * w, par.c2(57)};
    } else {
      h.personal = (a == 2 ? par.c3(30) : par.c3(29)) * p;
      h.minimum = {par.c3(52) * w, par.c3(53), par.c3(56) * w, par.c3(57)};
    }
    const HousingResult hr = housing_and_council_tax(in, par, t, a, k, h);
    r.net += (paid + hr.benefit5 + ad.a1 + ad.a2 + outgoings(in)) * weight;
    r.cost3 += hr.cost3 * weight;
    // The pension is already inside a1, so net income adds only the paid award, while this slot
    // reports both.
    r.benefits[1] += (pension + paid) * weight;
    r.benefits[5] += hr.benefit5 * weight;
    add_taxes(r, ad, weight);
  }
  return r;
}

}  // namespace

void uk2_tax_benefit_unit(const int& age, const int& year, const int& parameter_count,
                          const double* policy_parameters, const int& table_rows,
                          const double* tax_schedule_table, double& net_income, double& cost1,
                          double& cost2, double& cost3, BenefitVector& benefits, TaxVector& taxes) {
  SharedInputBlock& in = shared_input_block();
  const Uk2Parameters par = uk2::uk2_parameter_setup(age, year, table_rows, tax_schedule_table,
                                                     parameter_count, policy_parameters, in);
  const TakeUp t = take_up(in, par, age);

  const PolicyView& P = par.policy;
  // The share of slots 15 and 16 that counts as income, by age band. An age equal to a limit
  // belongs to the next band.
  const double r = age < round_code(P(49), "an age limit in policy parameter 49") ? P(47)
                   : age < round_code(P(54), "an age limit in policy parameter 54") ? P(52)
                                                                                    : P(57);
  const double t1 = in.e[3] + in.e[107] - in.e[11] + in.investment_positive_1 + in.e[15] * r;
  const double t2 = in.e[4] + in.e[108] - in.e[12] + in.investment_positive_2 + in.e[16] * r;

  Results res;
  if (age < in.age_limit) {
    res = working_age_pass(in, par, t, age, t1, t2);
    const bool nobody_works = in.employment_code_1 + in.employment_code_2 == 0;
    if (nobody_works && (age >= par.second_pass_age || age >= par.pension_credit_age)) {
      const Results second = later_pass(in, par, t, age, t1, t2, 2);
      // A tie keeps the second pass.
      if (!(second.net < res.net)) res = second;
    }
  } else {
    res = later_pass(in, par, t, age, t1, t2, 3);
  }
  // Added after the passes have been compared, since it is the same for both and does not depend
  // on take-up.
  res.net += in.e[32] * (in.e[31] / 52.0 - in.e[33] * in.e[40]);

  net_income = res.net;
  cost1 = res.cost1;
  cost2 = 0.0;
  cost3 = res.cost3;
  for (int k = 1; k <= 7; ++k) benefits(k) = res.benefits[k];
  for (int k = 1; k <= 8; ++k) taxes(k) = res.taxes[k];
}

}  // namespace taxes
