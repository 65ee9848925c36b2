/*
 * Rebuilds one unit's year from its stored state: ages, returns, wealth, wages and pensions become
 * tax inputs, the tax routine runs, and its outputs are stored at the same row and column. The
 * order matters, because tax on a pension lump sum enters taxagg before the tax call and the other
 * taxes are added to it, while indirect taxes read the net income just stored. The partner search
 * runs only when first needed, and its result serves both the health input and the final copy. The
 * vectors in ProjectionWork are shared by successive units and refilled for each. Ages, years or
 * sizes outside the tables stop the run.
 */
#include "simulation/projection/project_unit_year.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/tax_input_builder.h"
#include "decisions/budget/tax_wrapper.h"
#include "numerics/age_year_pension_ages.h"
#include "parameters/tax_year_series.h"

namespace {

constexpr int kNoChildAge = 99;
constexpr int kInheritanceSlots = 5;
// 50000 a year as a weekly amount: the cap of deflated income and spending in
// the indirect-tax shares.
constexpr double kIndirectTaxCap = 50000.0 / 52.0;
constexpr int kIndirectTaxCategories = 7;

}  // namespace

// At least 20 outputs are allocated even when the settings ask for fewer, and a negative group
// count gives empty child vectors. The vectors sized by children.size() rely on children being
// declared before them. A user tax count of zero or below makes the loops over user taxes do
// nothing.
ProjectionWork::ProjectionWork(const Job& job)
    : tax_inputs(kTaxInputCount, 0.0),
      tax_outputs(static_cast<std::size_t>(std::max(job.settings.tax_output_count, 20)), 0.0),
      children(static_cast<std::size_t>(std::max(job.settings.child_group_count, 0)), 0.0),
      disabled_children(children.size(), 0.0),
      child_ages(children.size(), kNoChildAge),
      user_tax_count(nint(job.options.PolicyParameters(13) - job.options.PolicyParameters(12))) {}

namespace {

// An array that is not allocated counts as zero, so an optional part of the model that is switched
// off adds nothing to the inputs.
double value_or_zero(const StoreArray2& a, int row, int column) {
  return a.present() ? a(row, column) : 0.0;
}

// Entry of calendar year `year` of a per-year series; a year the series does
// not hold stops the run.
double year_entry(const Job& job, const Vec1<double>& series, const char* name, int year) {
  // Series are 1-based from the first series year: with a first year of 2000, the year 2003 is
  // entry 4.
  const std::int64_t entry = static_cast<std::int64_t>(year) - job.derived.first_series_year + 1;
  if (entry < 1 || entry > series.size())
    fatal_stop({format("the reference-data projection needs the %s of %d,", name, year),
                format("but that series holds the years %d to %lld", job.derived.first_series_year,
                       static_cast<long long>(job.derived.first_series_year + series.size() - 1))});
  return series(entry);
}

// The pension indexation factor: uprating by element 101 for the years since
// the base year before the pension age was reached, by element 102 after.
double pension_indexation(const OptionRecord& po, int d, int A, int a) {
  // Number of years from the base year to the year before the pension age. u and v are the
  // exponents of the two rates and sum to d in both branches. With d = 10, A = 65 and a = 68, s is
  // 6, so six years use element 101 and four use element 102.
  const int s = d + A - a - 1;
  int u, v;
  if (d >= 0) {
    u = std::min(d, std::max(0, s));
    v = d - u;
  } else {
    // Before the base year both exponents are zero or negative, so the factor takes uprating out.
    // With d = -5, A = 65 and a = 60, s is -1, giving v = -1 and u = -4.
    v = std::min(0, std::max(d, s));
    u = d - v;
  }
  return std::pow(1.0 + po(101), u) * std::pow(1.0 + po(102), v);
}

// The state pension of the unit: the stored cp2 in payment and, past the
// state pension age, the flat-rate amount earned by the contribution record.
double state_pension(const Job& job, int row, int column, int a, int A, double G) {
  const PopulationStore& s = job.population;
  const OptionRecord& po = job.options.PensionOptions;
  double amount = 0.0;
  // The amount in payment starts at the age of first receipt, which can differ from A, and is not
  // multiplied by G.
  if (s.cp2.present() && a >= nint(s.prec(row, 1))) amount = s.cp2(row, column);
  // The flat-rate part needs both the pension age and at least one of the two switches; otherwise
  // the stored amount is the whole pension.
  if (a < A || !(po(21) > 0.5 || po(22) > 0.5)) return amount;
  const double n = s.na(row, column);
  const double c = value_or_zero(s.cp1, row, column);
  const double F = po(95), M = po(122), S = po(93), K = po(94);
  if (c <= F) {
    // A record below the minimum M earns no flat-rate amount. The small tolerance keeps a record
    // equal to M from failing through rounding.
    if (c + 1e-5 < M) return amount;
    if (!(F > 0.0))
      fatal_stop({format("PensionOptions element 95 (the full contribution record) is %g", F),
                  "expected a full record above 0 to scale the state pension of a record of " +
                      format("%g", c)});
    // The amount is prorated by c / F, so 28 of 35 gives 0.8 of it. With one adult (n - 1) * K is
    // zero and S applies; with two, K replaces S when it is larger.
    return amount + ((n - 1.0) * K > S ? G * K * c / F : G * S * c / F);
  }
  // Above the full record a single adult gets exactly S, however long the record is.
  if (n < 1.5) return amount + G * S;
  // When the excess over F reaches M, a couple's amount grows with the record up to twice S, with
  // K as the floor. With F = 30, M = 10 and c = 45 it is the larger of 1.5 S and K. A smaller
  // excess gives the larger of K and S.
  if (c - F + 1e-5 >= M) return amount + G * std::max(std::min(c / F, 2.0) * S, K);
  return amount + G * std::max(K, S);
}

// The household-type coefficient of an indirect-tax category: by the number
// of adults and the strict bands of the number of children.
double household_coefficient(const OptionRecord& E, int k, double na, double nk) {
  // The bands are strict, so a count exactly on a boundary such as 1.5 matches none, stays at -1
  // and yields a zero coefficient.
  int children = -1;
  if (nk < 0.5) {
    children = 0;
  } else if (nk > 0.5 && nk < 1.5) {
    children = 1;
  } else if (nk > 1.5 && nk < 2.5) {
    children = 2;
  } else if (nk > 2.5 && nk < 3.5) {
    children = 3;
  } else if (nk > 3.5) {
    children = 4;
  }
  if (children < 0) return 0.0;
  // A single adult without children is the reference case with coefficient 0. Singles with
  // children use offsets 1 to 4 from 20k, childless couples offset 0, and couples with children
  // offsets 5 to 8. For k = 2, a couple with three children reads element 47.
  if (na < 1.5) return children == 0 ? 0.0 : E(20 * k + children);
  if (na > 1.5) return children == 0 ? E(20 * k) : E(20 * k + 4 + children);
  return 0.0;
}

void indirect_taxes(Job& job, int row, int column, int a, int d, int education_level) {
  PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& E = o.IndirectTaxParameters;
  const double C = s.cons(row, column) + s.comexcc(row, column) + s.comexhl(row, column) +
                   s.comexhs(row, column) + s.comexot(row, column);
  // Deflates to the model base year; for years before it d is negative and D inflates instead.
  // Only the share's regressors are deflated, while the tax itself is computed from undeflated
  // spending C.
  const double D = std::pow(1.0 + E(2), d);
  // The age profile is quadratic, so it is held flat from 80 on.
  const double age = std::min(a, 80);
  const double Q =
      (education_level == nint(o.EducationOptions(1)) && o.EducationOptions(2) > 0.5) ? 1.0 : 0.0;
  const double na = s.na(row, column), nk = s.nk(row, column);
  // The cap works from above only; a negative net income enters the share as it is.
  const double net = std::min(s.net(row, column) / D, kIndirectTaxCap);
  const double spending = std::min(C / D, kIndirectTaxCap);
  // The position in this list fixes which parameters an amount uses, so its order must match the
  // blocks of 20 elements and the multipliers from element 5 on.
  StoreArray2* const out[kIndirectTaxCategories] = {&s.vat_sr, &s.vat_rr, &s.alc_dy, &s.tbc_dy,
                                                    &s.ful_dy, &s.isr_dy, &s.ihr_dy};
  for (int k = 1; k <= kIndirectTaxCategories; ++k) {
    // Linear share of spending: constant, age, household type, graduate shift, income and
    // spending. Category k takes its slopes from the four elements before 20k and the rest from
    // 20k on; a negative result is stored as zero.
    const double share = E(20 * k + 10) + E(20 * k - 4) * age + E(20 * k - 3) * age * age +
                         household_coefficient(E, k, na, nk) + Q * E(20 * k + 9) +
                         E(20 * k - 2) * net + E(20 * k - 1) * spending;
    (*out[k - 1])(row, column) = std::max(0.0, C * E(k + 4) * share);
  }
}

// Copies the unit's tax, benefit and indirect-tax results to the partner's row.
void copy_to_partner(Job& job, const ProjectionWork& work, int row, int partner, int column) {
  // Runs once the unit's own results are complete, since it copies whatever is stored at that
  // moment.
  PopulationStore& s = job.population;
  if (s.user_tax.present())
    for (int k = 1; k <= work.user_tax_count; ++k)
      s.user_tax(partner, column, k) = s.user_tax(row, column, k);
  for (int k = 1; k <= 7; ++k) {
    s.ben(partner, column, k) = s.ben(row, column, k);
    s.tax(partner, column, k) = s.tax(row, column, k);
  }
  for (StoreArray2* a : {&s.net, &s.benagg, &s.nic, &s.taxagg})
    (*a)(partner, column) = (*a)(row, column);
  if (job.options.IndirectTaxParameters(1) > 0.5)
    for (StoreArray2* a :
         {&s.vat_sr, &s.vat_rr, &s.alc_dy, &s.tbc_dy, &s.ful_dy, &s.isr_dy, &s.ihr_dy})
      (*a)(partner, column) = (*a)(row, column);
}

// The partner of a couple's reference adult, searched once per unit; 0 when
// the search finds none (the unit then keeps its own results).
class PartnerOfUnit {
 public:
  PartnerOfUnit(Job& job, ProjectionWork& work, const ProjectionRoutines& routines, int row,
                int column, int bound)
      : job_(job), work_(work), routines_(routines), row_(row), column_(column), bound_(bound) {}

  int row() {
    if (searched_) return partner_;
    // Set before the search, so a failed search is neither repeated nor counted and reported twice
    // for the same unit.
    searched_ = true;
    if (!routines_.partner_search) internal_error("the projection has no partner search");
    int partner = 0;
    // A row outside the population or equal to the unit's own is treated as not found, because the
    // caller indexes the arrays with it and would otherwise write out of range or copy a row onto
    // itself.
    if (routines_.partner_search(job_, column_, row_, bound_, partner) && partner >= 1 &&
        partner <= job_.population.unit_count && partner != row_) {
      partner_ = partner;
    } else {
      ++work_.partners_missing;
      job_.console().line(
          format("no partner found for the couple of row %d in year column %d - "
                 "the unit keeps its own results",
                 row_, column_));
    }
    return partner_;
  }

 private:
  Job& job_;
  ProjectionWork& work_;
  const ProjectionRoutines& routines_;
  int row_, column_, bound_;
  bool searched_ = false;
  int partner_ = 0;
};

}  // namespace

void project_unit_year(Job& job, ProjectionWork& work, const ProjectionRoutines& routines, int row,
                       int column, int bound) {
  PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& mo = o.ModelOptions;
  const OptionRecord& po = o.PensionOptions;
  const int i = row, t = column;
  PartnerOfUnit partner(job, work, routines, i, t, bound);

  // 1-3: the age and its year, pension ages and bounds.
  s.taxagg(i, t) = 0.0;
  // 1-based age index: with ModelOptions element 6 at 18, an adult of 20 has p = 3.
  const int p = nint(s.age(i, t) - mo(6) + 1.0);
  if (p < 1 || p > job.settings.age_count)
    fatal_stop({format("row %d of the reference population is aged %g in year column %d,", i,
                       s.age(i, t), t),
                format("expected an age of the life course, %g to %g (ModelOptions elements 6 "
                       "and 7)",
                       mo(6), mo(7))});
  work.state_bounds = state_bounds_record(job, p);
  std::int32_t a = 0, y = 0, d = 0, A = 0, B = 0, C = 0;
  AgeYearOptionalOutputs ages;
  ages.years_since_model_base = &d;
  ages.state_pension_age = &A;
  ages.retirement_threshold_regime2 = &B;
  ages.retirement_threshold_regime3 = &C;
  derive_age_year_and_pension_ages(job, p, s.bcohort(i), a, y, ages);

  // 4: ages of the child groups, 99 for a group the adult is too young for.
  const int groups = static_cast<int>(work.child_ages.size());
  for (int k = 1; k <= groups; ++k) {
    // Group k has its parent age in element 7 + 2k. An adult of 30 with a parent age of 25 has
    // children of 5, and equality gives age 0.
    const int limit = nint(o.DemographicOptions(7 + 2 * k));
    work.child_ages[k - 1] = limit <= a ? a - limit : kNoChildAge;
  }

  // 5-8: indexation, returns and the year's earnings scale.
  const double G = pension_indexation(po, d, A, a);
  const OptionRecord& eo = o.ExpectationOptions;
  const double risky = year_entry(job, job.derived.MacroYearSeries(1), "risky return", y);
  double R = eo(26);
  // Moves the log return away from element 26 by the risky return's log deviation from element 8,
  // in units of element 9 and weighted by element 27. At no deviation R equals element 26. When
  // the weight or the switch is zero, the branch and its division by element 9 are skipped.
  if (eo(27) * mo(47) > 1e-5)
    R = std::exp(std::log(eo(26)) + eo(27) * (std::log(risky) - std::log(eo(8))) / eo(9));
  const double safe = year_entry(job, job.derived.MacroYearSeries(3), "safe return", y);
  // The unit's return mixes both assets by the risky share: 0.25 with returns of 1.02 and 1.06
  // gives 1.03. Without stored shares all wealth earns the safe return.
  const double r = s.ri.present() ? (1.0 - s.ri(i, t)) * safe + s.ri(i, t) * risky : safe;
  const Array2<double>& fy = job.derived.FinancialYearTable;
  const std::int64_t y_idx = static_cast<std::int64_t>(y) - job.derived.first_series_year + 1;
  if (y_idx < 1 || y_idx > fy.extent(1) || fy.extent(2) < 10)
    fatal_stop({format("the reference-data projection needs column 10 of the financial year "
                       "table in %d,",
                       y),
                format("but the table holds %lld years from %d and %lld columns",
                       static_cast<long long>(fy.extent(1)), job.derived.first_series_year,
                       static_cast<long long>(fy.extent(2)))});
  const double x10 = fy(y_idx, 10);

  // 9: wealth, and lump sums taken in the year the pension is first received.
  double wealth = s.w(i, t);
  const double pension_value = job.settings.pension_scale_value;
  // Lump sums change only the local wealth passed to the tax call; the stored s.w stays as it was.
  if (a == nint(s.prec(i, 1))) {
    // The deduction applies to positive wealth only, so a debt is not scaled.
    wealth = s.w(i, t) - std::max(0.0, s.w(i, t)) * po(161);
    const OptionRecord& pp = o.PolicyParameters;
    // Three tax rates by age: element 48 below B, 58 from C on, and 53 in between.
    const double rate = a < B ? pp(48) : (a >= C ? pp(58) : pp(53));
    if (mo(11) > 0.5) {
      const double L = value_or_zero(s.OPpen, i, t) * po(160);
      wealth += (1.0 - rate) * L * pension_value;
      // The tax withheld is kept in taxagg: a lump sum worth 100 at a rate of 0.2 adds 80 to
      // wealth and 20 to tax. The second pension adds to this figure, so both can be taken in one
      // year.
      s.taxagg(i, t) = rate * L * pension_value;
    }
    if (mo(26) > 0.5) {
      const double L = value_or_zero(s.PPpen, i, t) * po(159);
      wealth += (1.0 - rate) * L * pension_value;
      s.taxagg(i, t) += rate * L * pension_value;
    }
  }

  // 10-13: self-employment, education, health and care, savings, children.
  const double semp = value_or_zero(s.semp, i, t);
  int education_level = 1;
  double graduate = 0.0;
  if (mo(62) > 0.5 && s.education.present()) {
    education_level = nint(s.education(i, 1));
    // The last slot whose end age has been passed decides the level. The comparison is strict, so
    // in the end year itself the earlier level still holds.
    for (int h = 1; h <= 4; ++h)
      if (a > nint(s.educndage(i, h))) education_level = nint(s.education(i, h + 1));
    if (education_level >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5)
      graduate = 1.0;
  }
  const OptionRecord& ho = o.HealthOptions;
  // Health of 1 is the default, kept when health is not modelled at this age and, for the second
  // adult, when the unit is single or no partner row is found.
  double health1 = 1.0, health2 = 1.0;
  if (mo(45) > 0.5 && (a > nint(ho(7)) || ho(3) > 0.5) && s.hlthstate.present()) {
    health1 = s.hlthstate(i, t);
    // The partner's row is found by the search, not through a stored link:
    // no saved population holds the links.
    if (mo(18) > 0.5 && s.na(i, t) > 1.5) {
      const int j = partner.row();
      health2 = j > 0 ? s.hlthstate(j, t) : 1.0;
    }
  }
  const double disability = ho(4) > 0.5 ? value_or_zero(s.dlastate, i, t) : 0.0;
  const double carer = ho(5) > 0.5 ? value_or_zero(s.carer, i, t) : 0.0;
  const double isa_balance = s.isa.present() ? s.isa(i, t) : 0.0;
  const double isa_contribution = s.isa.present() ? s.isa_cont(i, t) : 0.0;
  for (int k = 1; k <= groups; ++k) {
    work.children[k - 1] = s.nk_all.present() ? s.nk_all(i, t, k) : 0.0;
    work.disabled_children[k - 1] = s.nkd_all.present() ? s.nkd_all(i, t, k) : 0.0;
  }

  // 14: earnings and pension contributions of adults who get a wage offer.
  WageOfferResult wages;
  double op_contribution = 0.0, pp_contribution = 0.0;
  int contribution_flag = 0;
  // Above this age no offer is requested: the wage result keeps its defaults and both
  // contributions stay zero.
  if (a <= nint(mo(5))) {
    if (!routines.wage_offer) internal_error("the projection has no wage-offer routine");
    WageOfferQuery q;
    q.row = i;
    q.period = p;
    q.column = t;
    q.age = a;
    q.year = y;
    q.pension_age = A;
    q.education_level = education_level;
    q.training = value_or_zero(s.training, i, t);
    // Points into the work record, so state_bounds has to be filled for this age before the query
    // is made.
    q.state_bounds = &work.state_bounds;
    wages = routines.wage_offer(job, q);
    // Contributions stop once the pension is received unless PolicyParameters element 59 is on,
    // and the self-employed take part only when their own switch is on. Either scheme below is
    // enough to set the flag.
    if ((a < nint(s.prec(i, 1)) || o.PolicyParameters(59) > 0.5) &&
        (semp < 0.5 || o.SelfEmploymentOptions(2) > 0.5)) {
      if (mo(11) > 0.1 && s.labinc(i, t) > po(171) * x10 && po(112) > 0.5) contribution_flag = 1;
      // The larger of the two earnings must exceed the lower threshold while actual labour income
      // is below the upper one, both scaled by the year's x10.
      if (mo(26) > 0.1 && std::max(wages.earnings1, wages.earnings2) > po(32) * x10 &&
          po(33) * x10 > s.labinc(i, t)) {
        // The rule is element 113 for everyone, or, with element 14 on, the one of the unit's
        // category: category 2 reads element 114.
        const double rule = po(14) < 0.5 ? po(113) : po(112 + nint(value_or_zero(s.PPcr, i, t)));
        // With element 11 on, the unit must also have a positive contribution of its own stored.
        if (rule > 0.5 && (!(po(11) > 0.5) || s.ppc(i, t) >= 1e-5)) contribution_flag = 1;
      }
    }
    op_contribution = s.OPpen.present() ? s.OPcont(i, t) : 0.0;
    pp_contribution = s.PPpen.present() ? s.PPcont(i, t) : 0.0;
  }

  // 15-17: state pension, inheritance, tenure history.
  const double pension = state_pension(job, i, t, a, A, G);
  double inheritance = 0.0;
  for (int k = 1; k <= kInheritanceSlots; ++k)
    if (nint(s.inherit_age(i, k)) == a) inheritance = s.inherit_val(i, k);
  // The first year column has no earlier one to read, so -99 marks the absence.
  double previous_hsgw = t > 1 ? s.hsgw(i, t - 1) : -99.0;
  // The flag is 1 only if hsgw was at least 0.5 in each of the 19 preceding columns, hence never
  // before column 20. At t = 20 the loop reads columns 19 down to 1 and stops at the first
  // failure.
  double housing_flag = t < 20 ? 0.0 : 1.0;
  for (int back = t - 1; back >= t - std::min(t - 1, 19) && housing_flag > 0.5; --back)
    if (s.hsgw(i, back) < 0.5) housing_flag = 0.0;

  // 18-20: the tax call.
  TaxPrepArguments in;
  in.age = a;
  in.year = y;
  in.pension_age = A;
  in.liquid_wealth = wealth;
  in.isa_balance = isa_balance;
  in.isa_contribution = isa_contribution;
  in.wage_rate = wages.wage_offer1;
  in.earnings1 = wages.earnings1;
  in.earnings2 = wages.earnings2;
  in.pension_income = s.peninc(i, t);
  in.state_pension_income = pension;
  in.wealth_return_factor = r;
  // The year's housing return and borrowing rates, as every other tax caller.
  const TaxYearSeries series = tax_year_series(job.derived, y - job.derived.first_series_year + 1);
  in.housing_return_factor = series.housing_return_factor;
  in.borrowing_rate = series.borrowing_rate;
  in.borrowing_rate_ceiling = series.borrowing_rate_ceiling;
  in.employee_contribution1 = 0.0;
  in.employee_contribution2 = s.ppc(i, t);
  in.total_contribution1 = op_contribution;
  in.total_contribution2 = pp_contribution;
  in.employment1 = s.emp1(i, t);
  in.employment2 = s.emp2(i, t);
  in.education = graduate;
  in.health1 = health1;
  in.health2 = health2;
  in.pension_status = disability;
  in.caring = carer;
  in.adults = s.na(i, t);
  in.children = s.nk(i, t);
  in.ni_switch = contribution_flag;
  in.tax_residual_switch = 1;
  const Innovations& innov = job.innovations;
  if (i > innov.take_up_draws.extent(1) || p > innov.take_up_draws.extent(2))
    internal_error(
        format("the projection's innovations hold %lld rows and %lld ages, not row %d "
               "at age index %d",
               static_cast<long long>(innov.take_up_draws.extent(1)),
               static_cast<long long>(innov.take_up_draws.extent(2)), i, p));
  // Draws are taken by row and age index, not by year column, so a row keeps the same draw for a
  // given age whichever column is projected.
  in.takeup_draw = innov.take_up_draws(i, p);
  in.ownership_draw = innov.home_ownership_draws(i, p);
  in.mortgage_draw = innov.mortgage_draws(i, p);
  // Only the return on the balance counts as income, and it uses R, not the portfolio return r:
  // 1000 at 1.02 gives 20.
  in.other_income = isa_balance * (R - 1.0);
  in.self_employment = semp;
  in.child_values_a = work.children;
  in.child_values_b = work.disabled_children;
  in.child_ages = work.child_ages;
  TaxPrepOptional optional;
  // These pointers refer to locals of this function, which outlive the call they are passed to.
  optional.element117_amount = &inheritance;
  optional.pair_flag = &housing_flag;
  optional.element118_amount = &previous_hsgw;
  double other_committed = 0.0;
  TAX_PREP(job, in, work.tax_inputs, other_committed, optional);

  // The buffer was sized when the work record was built, so a count raised since then would let
  // the tax routine write past its end.
  const int output_count = job.settings.tax_output_count;
  if (output_count < 20 || static_cast<std::size_t>(output_count) > work.tax_outputs.size())
    internal_error(format("tax output count %d outside the projection's %zu outputs", output_count,
                          work.tax_outputs.size()));
  // The buffer still holds the previous unit's outputs; clearing it keeps them from passing into
  // this unit where the routine writes nothing.
  std::fill(work.tax_outputs.begin(), work.tax_outputs.end(), 0.0);
  TAX_WRP(a, y, kTaxInputCount, work.tax_inputs.data(), o.PolicyParameters.length(),
          o.PolicyParameters.data(), job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
          work.tax_outputs.data(), output_count, routines.tax_routine);
  TaxOutputsInModelPrices split;
  const std::span<double> outputs(work.tax_outputs.data(), static_cast<std::size_t>(output_count));
  split_tax_outputs_to_model_prices(job, outputs, split);

  // 21: the stored results.
  s.net(i, t) = split.net_income;
  double benefits = 0.0, taxes = 0.0;
  for (int k = 1; k <= 7; ++k) {
    s.ben(i, t, k) = split.benefits[k - 1];
    s.tax(i, t, k) = split.taxes[k - 1];
    benefits += split.benefits[k - 1];
    taxes += split.taxes[k - 1];
  }
  s.benagg(i, t) = benefits;
  // Added, not assigned, to keep the lump-sum tax already there. The eighth tax goes to nic alone
  // and is not part of this total.
  s.taxagg(i, t) += taxes;
  s.nic(i, t) = split.taxes[7];
  if (s.user_tax.present() && work.user_tax_count > 0) {
    // The index is zero-based: with element 12 at 20, the first user tax is read from index 20,
    // the twenty-first output.
    const int first = nint(o.PolicyParameters(12));
    for (int k = 1; k <= work.user_tax_count; ++k)
      s.user_tax(i, t, k) = work.tax_outputs[static_cast<std::size_t>(first + k - 1)];
  }

  // 22-23: indirect taxes, and the copy for the partner.
  if (o.IndirectTaxParameters(1) > 0.5) indirect_taxes(job, i, t, a, d, education_level);
  if (s.na(i, t) > 1.5) {
    // Returns the row found for the health input if there was a search, so the copy goes to the
    // same partner.
    const int j = partner.row();
    if (j > 0) copy_to_partner(job, work, i, j, t);
  }
}
