/*
 * Completes two sets of inputs in place before they are used further. One routine replaces missing
 * risky returns with lognormal values built from draws already held in the job, so equal draws
 * give equal returns. The other settles each row's receipt age first, because that age selects the
 * factor that turns pension rights into the values added to w2.
 */
#include "events/reference_period_values.h"

#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

void fill_missing_year_series_loglinear(Job& job) {
  const JobOptions& o = job.options;
  const OptionRecord& sf = o.SimulationFrameOptions;
  Vec1<double>& risky_r = job.derived.MacroYearSeries(1);
  const Vec1<double>& draws = job.innovations.risky_return_shocks;
  const int first = nint(sf(3) - sf(5));
  const int last = nint(sf(3) + sf(4) - 1.0);
  const int first_year = nint(sf(3));
  const double mean = o.ExpectationOptions(8), spread = o.ExpectationOptions(9);
  for (int y = first; y <= last; ++y) {
    const int i = y - job.derived.first_series_year + 1;
    if (i < 1 || i > risky_r.size())
      fatal_stop({"risky return series has no entry for year " + std::to_string(y) +
                      " (series years " + std::to_string(job.derived.first_series_year) + " to " +
                      std::to_string(job.derived.first_series_year + risky_r.size() - 1) + ")",
                  kContactSupport});
    if (!(risky_r(i) < -100.0)) continue;
    // With age_count 81 and first_year 2020, the year 2020 takes draw 80 and 2019 takes draw 79.
    const int k = job.settings.age_count - first_year + y - 1;
    if (k < 1 || k > draws.size())
      fatal_stop({"risky return draws hold no draw for year " + std::to_string(y) + " (element " +
                      std::to_string(k) + " of " + std::to_string(draws.size()) + ")",
                  kContactSupport});
    // The logarithm below needs a positive mean; a series without gaps never reaches this check.
    if (!(mean > 0.0))
      fatal_stop({"risky return of year " + std::to_string(y) +
                  " is missing and ExpectationOptions element 8 (mean risky return) is " +
                  std::to_string(mean) + ": a positive value is expected"});
    // A draw of zero gives the mean option itself, and the exponential keeps the return positive.
    risky_r(i) = std::exp(std::log(mean) + spread * draws(k));
  }
}

void update_reference_pension_values(Job& job) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int c = p.reference_period;
  const Array2<double>& annuity = job.derived.AgeYearDemographicProfiles(2);
  const int year_idx = nint(o.SimulationFrameOptions(3)) - job.derived.first_series_year + 1;
  for (int i = 1; i <= p.unit_count; ++i) {
    const double A = p.age(i, c);
    int receipt = nint(p.prec(i, 1));
    // At age 65 a receipt age of 65 or 70 becomes 999, while 64 stays; a row with age 0 is not
    // reset.
    if (A > 0.5 && nint(A) <= receipt) {
      p.prec(i, 1) = 999.0;
      receipt = 999;
    }
    double F = job.settings.pension_scale_value;
    if (!(nint(A) < receipt)) {
      // The index counts from 1 at the age in ModelOptions 6: with 20 there, age 65 reads entry
      // 46.
      const int age_idx = nint(A - o.ModelOptions(6) + 1.0);
      if (age_idx < 1 || age_idx > annuity.extent(1) || year_idx < 1 ||
          year_idx > annuity.extent(2))
        fatal_stop({"annuity factor of row " + std::to_string(i) + " asked for age index " +
                        std::to_string(age_idx) + " and year index " + std::to_string(year_idx) +
                        ", outside the annuity factor table",
                    kContactSupport});
      F = annuity(age_idx, year_idx);
    }
    // Starts from w, so a pension type that is not held adds nothing.
    double w2 = p.w(i, c);
    if (p.OPpen.present()) {
      p.OPpenb(i, c) = p.OPpen(i, c) * F;
      w2 += p.OPpenb(i, c);
    }
    if (p.PPpen.present()) {
      p.PPpenb(i, c) = p.PPpen(i, c) * F;
      w2 += p.PPpenb(i, c);
    }
    p.w2(i, c) = w2;
  }
}
