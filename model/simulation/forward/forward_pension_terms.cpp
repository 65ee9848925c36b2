/*
 * Guarded lookups for the pension procedures: each tests its index or value first, and a bad one
 * ends the run with a message naming the row or the table cell. Prices and factors come from the
 * job's tables and settings, the category from the unit's store row, and the contribution rate
 * from the driver's work data, which callers may also write. The contribution test combines age,
 * policy and self-employment switches.
 */
#include "simulation/forward/forward_pension_terms.h"

#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/text.h"

namespace forward_pension {

namespace {

// Reached for two different faults, so the range is tested again: the cell may be printed only
// when it lies inside the table. Year indices count from 1, hence the first series year plus the
// index less 1 in the messages.
[[noreturn, gnu::cold, gnu::noinline]] void bad_annuity_price(const ForwardStep& f, int age_idx,
                                                              int year_idx) {
  const Array2<double>& table = f.job.derived.AgeYearDemographicProfiles(2);
  const bool inside = age_idx >= 1 && age_idx <= table.extent(1) && year_idx >= 1 &&
                      year_idx <= table.extent(2);
  if (!inside)
    fatal_stop({format("the annuity price of age index %d in year %d is asked for by the forward "
                       "step of row %d,",
                       age_idx, year_idx + f.job.derived.first_series_year - 1, f.h),
                format("but the annuity price table holds %lld age indices and %lld years from %d",
                       static_cast<long long>(table.extent(1)),
                       static_cast<long long>(table.extent(2)),
                       f.job.derived.first_series_year)});
  fatal_stop({format("the annuity price of age index %d in year %d is %g,", age_idx,
                     year_idx + f.job.derived.first_series_year - 1, table(age_idx, year_idx)),
              "a positive price was expected (the annuity factors of the parameter workbook)"});
}

}  // namespace

double annuity_price(const ForwardStep& f, int age_idx, int year_idx) {
  const Array2<double>& table = f.job.derived.AgeYearDemographicProfiles(2);
  if (age_idx < 1 || age_idx > table.extent(1) || year_idx < 1 || year_idx > table.extent(2))
    bad_annuity_price(f, age_idx, year_idx);
  const double p = table(age_idx, year_idx);
  // The negated comparison catches NaN as well as zero and negative prices; infinity would pass it
  // and needs its own test.
  if (!(p > 0.0) || !std::isfinite(p)) bad_annuity_price(f, age_idx, year_idx);
  return p;
}

double pot_unit_price(const ForwardStep& f) {
  const double p = f.job.settings.pension_scale_value;
  if (!(p > 0.0) || !std::isfinite(p))
    fatal_stop({format("the price of a pension pot unit (the annuity factor at the earliest "
                       "pension age %d in the first year) is %g,",
                       f.job.settings.earliest_pension_age, p),
                "a positive price was expected by the forward step"});
  return p;
}

double cp2_term(const ForwardStep& f, double cp2) {
  const Array2<double>& factors = f.job.pension_revaluation_factors;
  // A unit without rights returns before the index checks, so its pensionable-age rule need not be
  // valid. Otherwise 15 units at a factor of 2 are worth 30.
  if (factors.size() == 0 || cp2 == 0.0) return 0.0;
  const int age_idx = f.work.age_index, rule = f.record(11);
  if (age_idx < 1 || age_idx > factors.extent(1) || rule < 1 || rule > factors.extent(2))
    fatal_stop({format("the value factor of the earnings-related state pension at age index %d "
                       "under pensionable-age rule %d is asked for,",
                       age_idx, rule),
                format("but the factors cover %lld age indices and %lld rules",
                       static_cast<long long>(factors.extent(1)),
                       static_cast<long long>(factors.extent(2)))});
  return cp2 * factors(age_idx, rule);
}

int contribution_category(const ForwardStep& f) {
  const StoreArray2& PPcr = f.job.population.PPcr;
  if (!PPcr.present())
    internal_error("the contribution categories are used but the store does not hold them");
  const double v = PPcr(f.h, f.g);
  // The open interval guarantees that rounding lands on 1 to 5: 5.4 becomes 5, while 5.5, which
  // could round to 6, is refused, as is NaN.
  if (!(v > 0.5 && v < 5.5))
    fatal_stop({format("the personal-pension contribution category (PPcr) of row %d in column %d "
                       "is %g,",
                       f.h, f.g, v),
                "a category from 1 to 5 was expected"});
  return nint(v);
}

// Returns a reference into the work data, so an assignment through it changes the rate later
// procedures read for this row.
double& unit_contribution_rate(ForwardStep& f) {
  Vec1<double>& rates = f.work.unit_contribution_rate;
  if (f.h < 1 || f.h > rates.size())
    internal_error(format("the unit contribution rates hold %lld rows, row %d was asked for",
                          static_cast<long long>(rates.size()), f.h));
  return rates(f.h);
}

bool contributions_paid(const ForwardStep& f) {
  const JobOptions& o = f.job.options;
  // The comparison is strict: in the period the unit reaches its receipt age it already counts as
  // receiving, and pays only if the policy switch allows it.
  const bool before_receipt = age(f) < receipt_age(f) || o.PolicyParameters(59) > 0.5;
  const bool may_as_self_employed = f.s.semp_now < 0.5 || o.SelfEmploymentOptions(2) > 0.5;
  return before_receipt && may_as_self_employed;
}

}  // namespace forward_pension
