/*
 * Builds the numbered input vector for the tax calculation from one benefit unit's circumstances.
 * It first checks the input and prepares child lists, health probabilities, the carer and the
 * split between adults, then obtains childcare, housing and other committed costs, and lastly
 * contributions and the tax residual. Money amounts are then scaled by one price factor, and
 * wealth stocks also by 52. The optional outputs come from the same housing results but stay in
 * model prices.
 */
#include "decisions/budget/tax_input_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/tax_interface_tables.h"
#include "decisions/budget/tax_wrapper.h"
#include "decisions/budget/unit_costs.h"

namespace {

constexpr int kHealthStates = 10;
using HealthList = std::array<double, kHealthStates + 1>;  // 1-based, element 0 unused

// The defaults give adult 1 everything, which is the right split for a single adult or a unit
// whose amounts are not divided.
struct Shares {
  int split_flag = 0;
  double s1 = 1.0;
  double s2 = 1.0;
};

// Turns values per child group into lists indexed by age. Values are assigned, not added, so of
// two groups with the same age the later one counts.
void fill_dependant_lists(const Job& job, const TaxPrepArguments& in, DependantList& a,
                          DependantList& b) {
  a.fill(0.0);
  b.fill(0.0);
  const int groups = job.settings.child_group_count;
  if (static_cast<int>(in.child_ages.size()) < groups ||
      static_cast<int>(in.child_values_a.size()) < groups ||
      static_cast<int>(in.child_values_b.size()) < groups)
    internal_error("tax input builder given fewer child groups than the job has");
  for (int group = 0; group < groups; ++group) {
    const int age = in.child_ages[static_cast<std::size_t>(group)];
    if (age < 0)
      fatal_stop({format("tax input builder: child group %d has age %d", group + 1, age),
                  "expected a child-group age of 0 or more"});
    // The lists run from age 0 to 20, so an older group has no element to go to.
    if (age >= 21) continue;
    a[static_cast<std::size_t>(age)] = in.child_values_a[static_cast<std::size_t>(group)];
    b[static_cast<std::size_t>(age)] = in.child_values_b[static_cast<std::size_t>(group)];
  }
}

// Health states index the lists of ten probabilities.
int health_state_index(double state, int adult) {
  // Written as a negated range so that NaN is refused too; the upper limit of 10.5, itself
  // excluded, keeps the rounded index within the list.
  if (!(state >= 0.5 && state < kHealthStates + 0.5))
    fatal_stop({format("tax input builder: health state %g of adult %d", state, adult),
                "expected a health state from 1 to 10"});
  return nint(state);
}

// Expresses health as ten probabilities per adult. A modelled state puts 1 on that state;
// otherwise adult 2 gets state 1, and adult 1 gets either state 1 or the distribution for the age
// and education group.
void fill_health_lists(const Job& job, const TaxPrepArguments& in, HealthList& hs1,
                       HealthList& hs2) {
  const JobOptions& o = job.options;
  hs1.fill(0.0);
  hs2.fill(0.0);
  if (o.ModelOptions(45) > 0.5 && (nint(o.HealthOptions(7)) < in.age || o.HealthOptions(3) > 0.5)) {
    hs1[static_cast<std::size_t>(health_state_index(in.health1, 1))] = 1.0;
    if (o.ModelOptions(18) > 0.5)
      hs2[static_cast<std::size_t>(health_state_index(in.health2, 2))] = 1.0;
    else
      hs2[1] = 1.0;
    return;
  }
  hs2[1] = 1.0;
  if (!(o.PolicyParameters(7) > 0.5)) {
    hs1[1] = 1.0;
    return;
  }
  const Array4<double>& T = job.derived.HealthTransitionFirstTable;
  const int states = nint(o.HealthOptions(1));
  if (states < 1 || states > kHealthStates || states > T.extent(2))
    fatal_stop({format("tax input builder: HealthOptions element 1 gives %d health states", states),
                format("expected 1 to %d health states",
                       std::min<int>(kHealthStates, static_cast<int>(T.extent(2))))});
  const int age_idx = tax_table_age_index(job, in.age, "the health-state distribution");
  if (age_idx > T.extent(1)) internal_error("health-state distribution shorter than the ages");
  int c = 1;
  // Column 1 serves all education groups together, 2 the lower group and 3 the higher.
  if (o.ModelOptions(62) > 0.5) c = in.education < 0.5 ? 2 : 3;
  // States beyond the job's number keep the probability 0 set at the start.
  for (int h = 1; h <= states; ++h) hs1[static_cast<std::size_t>(h)] = T(age_idx, h, c, 3);
}

struct CaringFlags {
  double adult1 = 0.0;
  double adult2 = 0.0;
};

// Names at most one carer. An adult whose health state is above the threshold cannot be the carer,
// so the other one is; if adult 1 is above it, there must be an adult 2 who is not, or the run
// stops.
CaringFlags caring_flags(const Job& job, const TaxPrepArguments& in) {
  CaringFlags flags;
  const OptionRecord& ho = job.options.HealthOptions;
  if (!(ho(5) > 0.5 && in.caring > 0.5)) return flags;
  const int threshold = nint(ho(25));
  if (nint(in.health1) > threshold) {
    if (nint(in.health2) > threshold || in.adults <= 1.5)
      fatal_stop({"allocation problem in identification of health and carer status"});
    flags.adult2 = 1.0;
  } else if (nint(in.health2) > threshold || in.adults < 1.5 || in.employment2 > in.employment1) {
    // With adult 1 fit to care, the role falls to adult 1 if adult 2 is above the threshold or
    // absent, or else has the higher employment code.
    flags.adult1 = 1.0;
  } else {
    flags.adult2 = 1.0;  // equal codes make adult 2 the carer
  }
  return flags;
}

struct Contributions {
  double Z1 = 0.0, Z2 = 0.0;  // relieved
  double N1 = 0.0, N2 = 0.0;  // above the relief limit
};

// The age-banded limit F x P(k) / 52 of three bands ending at the ages in
// elements k + 1 and k + 3.
double banded_limit(const OptionRecord& pp, int age, int first, double F) {
  if (age <= nint(pp(first + 1))) return F * pp(first) / 52.0;
  if (age <= nint(pp(first + 3))) return F * pp(first + 2) / 52.0;
  return F * pp(first + 4) / 52.0;
}

// Divides each scheme's contributions between the adults by e, adult 1's share of earnings. A
// scheme whose switch is below 0.5 has its employee part relieved in full; for the others the
// employee part is tested against a limit that the rest of the total uses up first.
Contributions pension_contributions(const Job& job, const TaxPrepArguments& in, double e,
                                    int year_idx) {
  Contributions k;
  if (!(in.total_contribution1 + in.total_contribution2 > 0.00001)) return k;
  const OptionRecord& pp = job.options.PolicyParameters;
  double P1 = 0.0, P2 = 0.0, G1 = 0.0, G2 = 0.0;
  auto scheme = [&](double employee, double total, int switch_element) {
    if (pp(switch_element) < 0.5) {
      k.Z1 += e * employee;
      k.Z2 += (1.0 - e) * employee;
    } else {
      P1 += e * employee;
      P2 += (1.0 - e) * employee;
      G1 += e * (total - employee);
      G2 += (1.0 - e) * (total - employee);
    }
  };
  scheme(in.employee_contribution1, in.total_contribution1, 39);
  scheme(in.employee_contribution2, in.total_contribution2, 40);
  if (!(P1 + P2 > 0.00001)) return k;

  const double F = financial_year_value(job, year_idx, 10, "the money-limit index");
  const double L = banded_limit(pp, in.age, 26, F);
  const double L2 = banded_limit(pp, in.age, 34, F);
  // Relief covers what the limit has left after the rest of the contributions: with a limit of
  // 100, 80 already used and 50 paid by the employee, 20 is relieved.
  const double E1 = std::min(P1, std::max(0.0, L - G1));
  const double E2 = std::min(P2, std::max(0.0, L - G2));
  const double K1 = std::max(0.0, G1 - L);
  const double K2 = std::max(0.0, G2 - L);
  k.N1 = std::max(0.0, std::min(P1 - k.Z1, std::max(0.0, L2 - K1)));
  k.N2 = std::max(0.0, std::min(P2 - k.Z2, std::max(0.0, L2 - K2)));
  k.Z1 += E1;
  k.Z2 += E2;
  return k;
}

double tax_residual(const Job& job, const TaxPrepArguments& in, int year_idx) {
  if (in.tax_residual_switch != 1) return 0.0;
  // Table 1 holds the residuals of single adults and of units whose amounts are
  // not split, table 2 those of couples whose amounts are split.
  const bool split_couple = in.adults >= 1.5 && job.options.ModelOptions(18) >= 0.5;
  const Array2<double>& table = job.derived.TaxResidualProfiles(split_couple ? 2 : 1);
  const int age_idx = tax_table_age_index(job, in.age, "the tax residual");
  // The table is checked against both indices before the read, since it must cover the job's ages
  // and years.
  if (age_idx > table.extent(1) || year_idx > table.extent(2))
    internal_error("tax residual table smaller than the ages and years of the job");
  return table(age_idx, year_idx);
}

}  // namespace

// With element 1 off there is one option, or two if element 3 is on. With it on, element 2 gives
// three; failing that, element 22 lets element 23 set the number, and the default is two.
int employment_option_count(const OptionRecord& eo) {
  if (eo(1) < 0.5) return eo(3) < 0.5 ? 1 : 2;
  if (eo(2) >= 0.5) return 3;
  return eo(22) >= 0.5 ? nint(eo(23)) : 2;
}

void TAX_PREP(const Job& job, const TaxPrepArguments& in, std::span<double> tax_inputs,
              double& other_committed, const TaxPrepOptional& optional) {
  const JobOptions& o = job.options;
  if (in.adults < 0.05)
    fatal_stop({"problem in evaluating number of adults to pass to tax function"});
  if (static_cast<int>(tax_inputs.size()) < kTaxInputCount)
    internal_error("tax input vector shorter than the tax input count");
  std::fill(tax_inputs.begin(), tax_inputs.begin() + kTaxInputCount, 0.0);
  // Maps the 1-based element numbers used below to the 0-based span.
  auto e = [&](int k) -> double& { return tax_inputs[static_cast<std::size_t>(k - 1)]; };

  DependantList A, B;
  fill_dependant_lists(job, in, A, B);

  const double pf = tax_input_price_factor(job);
  Shares shares;
  // Wealth and pension income have separate splits: s1 is adult 1's share of wealth and s2 that of
  // pension income. An element 18 of 0.4 leaves adult 1 with 0.6 of the pensions.
  if (o.ModelOptions(18) > 0.5 && in.adults > 1.5) {
    shares.split_flag = 1;
    shares.s1 = 1.0 - o.PolicyParameters(17);
    shares.s2 = 1.0 - o.PolicyParameters(18);
  }

  HealthList hs1, hs2;
  fill_health_lists(job, in, hs1, hs2);
  const CaringFlags caring = caring_flags(job, in);

  const int year_idx = tax_table_year_index(job, in.year, "the calendar year");
  const int tax_base_idx =
      tax_table_year_index(job, nint(o.PolicyParameters(9)), "the tax base year");
  const int age_idx = tax_table_age_index(job, in.age, "the reference adult");
  // Fills elements 109 to 113 with each series relative to the tax base year: an index of 120
  // against 100 gives 1.2.
  for (int c = 5; c <= 9; ++c)
    e(104 + c) =
        financial_year_value(job, year_idx, c, "the uprating series") /
        financial_year_value(job, tax_base_idx, c, "the uprating series");
  // Compound growth since the year in ModelOptions element 12: at 0.02 a year, three years give
  // about 1.061, and an earlier year gives a value below 1.
  e(114) = std::pow(1.0 + o.EconomyOptions(9), in.year - nint(o.ModelOptions(12)));

  // Needs the child list A, as do the housing and committed-cost steps, so the lists are filled
  // before any of them.
  const double childcare =
      CHILDCARE(job, in.year, in.adults, in.children, A, in.employment1, in.employment2);

  HousingInputs h_in;
  h_in.age = in.age;
  h_in.year = in.year;
  h_in.adults = in.adults;
  h_in.children = in.children;
  h_in.dependants = &A;
  h_in.wealth_share1 = shares.s1;
  h_in.liquid_wealth = in.liquid_wealth;
  h_in.isa_balance = in.isa_balance;
  h_in.income_a = in.earnings1 + in.earnings2;
  h_in.income_b = in.pension_income + in.state_pension_income;
  h_in.wage_rate = in.wage_rate;
  h_in.wealth_return_factor = in.wealth_return_factor;
  h_in.housing_return_factor = in.housing_return_factor;
  h_in.borrowing_rate = in.borrowing_rate;
  h_in.borrowing_rate_ceiling = in.borrowing_rate_ceiling;
  h_in.ownership_draw = in.ownership_draw;
  h_in.mortgage_draw = in.mortgage_draw;
  HousingDivision hd;
  WEALTHDIVISION(job, h_in, hd);

  other_committed =
      compute_other_committed_expenditure(job, in.age, in.year, in.adults, in.children, A);

  const double earnings_sum = in.earnings1 + in.earnings2;
  // Without earnings the share is 1, which avoids a division by zero and assigns contributions to
  // adult 1.
  const double share = earnings_sum > 0.00001 ? in.earnings1 / earnings_sum : 1.0;
  const Contributions k = pension_contributions(job, in, share, year_idx);
  const double residual = tax_residual(job, in, year_idx);
  const double h10 = o.schedules.column10(age_idx);

  e(1) = in.employment1;
  e(2) = in.employment2;
  e(3) = pf * in.earnings1;
  e(4) = pf * in.earnings2;
  // Wealth arrives as stock / 52, so 52 restores the full stock; weekly flows such as earnings
  // take the price factor alone.
  e(5) = 52.0 * pf * hd.W1;
  e(6) = 52.0 * pf * hd.W2;
  e(7) = pf * hd.I1;
  e(8) = pf * hd.I2;
  e(9) = hd.X;
  e(10) = shares.s1;
  e(11) = pf * k.Z1;
  e(12) = pf * k.Z2;
  e(13) = pf * k.N1;
  e(14) = pf * k.N2;
  e(15) = pf * shares.s2 * in.pension_income;
  e(16) = pf * (1.0 - shares.s2) * in.pension_income;
  e(17) = share;
  e(18) = shares.split_flag;
  e(19) = in.adults;
  e(20) = in.children;
  e(21) = in.ni_switch;
  // Passes the highest option number counted from 0, hence the count less one.
  e(22) = o.EmploymentOptions(1) > 0.5 ? employment_option_count(o.EmploymentOptions) - 1 : 1;
  e(23) = pf * residual;
  e(24) = in.pension_age;
  // Elements 25, 26 and 36 are never assigned and keep the 0 from the initial fill.
  e(27) = 52.0 * pf * in.isa_balance;
  e(28) = pf * in.isa_contribution;
  e(29) = pf * in.other_income;
  e(30) = 52.0 * pf * hd.H;
  e(31) = 52.0 * pf * hd.R * h10;
  e(32) = hd.U;
  e(33) = hd.V;
  e(34) = in.takeup_draw;
  e(35) = o.schedules.column12(age_idx);
  e(37) = in.self_employment;
  e(38) = pf * childcare;
  e(39) = pf * hd.rent;
  e(40) = pf * hd.M;
  // List A takes elements 41 to 61 and list B 62 to 82, so age 5 goes to 46 and 67.
  for (int age = 0; age <= 20; ++age) {
    e(41 + age) = A[static_cast<std::size_t>(age)];
    e(62 + age) = B[static_cast<std::size_t>(age)];
  }
  e(83) = caring.adult1;
  e(84) = caring.adult2;
  e(85) = (in.pension_age > in.age || in.pension_status > 0.5) ? 1.0 : 0.0;
  e(86) = o.HealthOptions(9) > 0.5 ? pf * -999.0 : 0.0;
  // Adult 1's ten probabilities take elements 87 to 96 and adult 2's 97 to 106.
  for (int h = 1; h <= kHealthStates; ++h) {
    e(86 + h) = hs1[static_cast<std::size_t>(h)];
    e(96 + h) = hs2[static_cast<std::size_t>(h)];
  }
  e(107) = pf * shares.s2 * in.state_pension_income;
  e(108) = pf * (1.0 - shares.s2) * in.state_pension_income;
  e(115) = pf * in.state_pension_addition_single;
  e(116) = pf * in.state_pension_addition_couple;
  if (optional.element117_amount) e(117) = 52.0 * pf * *optional.element117_amount;
  if (optional.element118_amount) {
    if (optional.pair_flag == nullptr)
      internal_error("tax input builder given an amount for element 118 without its flag");
    const double amount = *optional.element118_amount;
    // An amount of -0.5 or less leaves the pair at 0. Otherwise it is filled when the amount and H
    // lie on opposite sides of 1, as 0.4 and 3 do, since -0.6 x 2 is negative. The flag then stays
    // at 1, so later calls given the same flag fill the pair even when both lie on one side.
    if (amount > -0.5 && ((amount - 1.0) * (hd.H - 1.0) < 0.0 || *optional.pair_flag > 0.5)) {
      e(118) = 52.0 * pf * amount;
      e(119) = 52.0 * pf * (hd.H + hd.D);
      *optional.pair_flag = 1.0;
    }
  }

  // These results carry neither the price factor nor the 52, unlike the vector elements; the
  // mortgage amounts are weighted by both U and V, the housing amounts by U alone.
  if (optional.mortgage_debt) *optional.mortgage_debt = hd.D * hd.U * hd.V;
  if (optional.mortgage_cost) *optional.mortgage_cost = hd.M * hd.U * hd.V;
  // The share h10 divides the housing return, so the counted and uncounted parts add up to R x U.
  if (optional.housing_return_counted) *optional.housing_return_counted = hd.R * h10 * hd.U;
  if (optional.housing_return_uncounted)
    *optional.housing_return_uncounted = hd.R * (1.0 - h10) * hd.U;
  if (optional.gross_housing_value) *optional.gross_housing_value = (hd.H + hd.D) * hd.U;
  if (optional.investment_income) *optional.investment_income = hd.I1 + hd.I2;
}
