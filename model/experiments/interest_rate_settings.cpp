/*
 * Moves the settings tied to the interest rate as one group. They are copied out of the job into a
 * value, transformed there with one function for rates and another for gross factors, and written
 * back. The follower chains these steps for each new trial rate and remembers the last settings
 * that still had usable proportions, because a rate of 0 wipes them out.
 */
#include "experiments/interest_rate_settings.h"

#include <cstdint>

#include "core/fatal.h"
#include "core/text.h"

namespace {

constexpr int kSeriesCount = 5;
// MacroYearSeries 1 to 3 hold gross factors, 4 and 5 rates.
constexpr bool kSeriesIsGross[kSeriesCount] = {true, true, true, false, false};

// Both end years count, so 2015 to 2017 gives 3, and a last year just before the first gives 0.
int series_years(const Job& job) {
  return job.derived.last_series_year - job.derived.first_series_year + 1;
}

// Applies `rate` to every rate and `gross` to every gross factor, the gross
// rate included; risky_r years without a value are passed over.
template <typename Rate, typename Gross>
InterestRateSettings transformed(const InterestRateSettings& from, Rate rate, Gross gross) {
  InterestRateSettings to = from;
  to.gross_rate = gross(from.gross_rate);
  to.expectation6 = rate(from.expectation6);
  to.expectation7 = rate(from.expectation7);
  to.expectation8 = gross(from.expectation8);
  to.pension36 = rate(from.pension36);
  to.pension180 = rate(from.pension180);
  for (int k = 0; k < kSeriesCount; ++k) {
    Vec1<double>& v = to.series[static_cast<std::size_t>(k)];
    for (std::int64_t y = 1; y <= v.size(); ++y) {
      // k is zero-based here, so 0 is risky_r. The negated test also passes over a value that is
      // not a number; skipped years keep what the copy brought along.
      if (k == 0 && !(v(y) > 0.0)) continue;
      v(y) = kSeriesIsGross[k] ? gross(v(y)) : rate(v(y));
    }
  }
  return to;
}

}  // namespace

InterestRateSettings current_interest_rate_settings(const Job& job) {
  const JobOptions& o = job.options;
  InterestRateSettings s;
  s.gross_rate = o.ExpectationOptions(1);
  s.expectation6 = o.ExpectationOptions(6);
  s.expectation7 = o.ExpectationOptions(7);
  s.expectation8 = o.ExpectationOptions(8);
  s.pension36 = o.PensionOptions(36);
  s.pension180 = o.PensionOptions(180);
  const int years = series_years(job);
  // Without series years the vectors stay empty, and putting the settings back then leaves the
  // job's series alone.
  if (years > 0)
    for (int k = 1; k <= kSeriesCount; ++k) {
      const Vec1<double>& from = job.derived.MacroYearSeries(k);
      // A longer series is accepted, but only its first `years` values are copied and later
      // written back.
      if (from.size() < years)
        internal_error(format("MacroYearSeries %d holds %lld years, fewer than the %d series "
                              "years of the job",
                              k, static_cast<long long>(from.size()), years));
      Vec1<double>& to = s.series[static_cast<std::size_t>(k - 1)];
      to.resize(years);
      for (std::int64_t y = 1; y <= years; ++y) to(y) = from(y);
    }
  return s;
}

void put_interest_rate_settings(Job& job, const InterestRateSettings& s) {
  JobOptions& o = job.options;
  o.ExpectationOptions(6) = s.expectation6;
  o.ExpectationOptions(7) = s.expectation7;
  o.ExpectationOptions(8) = s.expectation8;
  o.PensionOptions(36) = s.pension36;
  o.PensionOptions(180) = s.pension180;
  for (int k = 1; k <= kSeriesCount; ++k) {
    const Vec1<double>& from = s.series[static_cast<std::size_t>(k - 1)];
    Vec1<double>& to = job.derived.MacroYearSeries(k);
    for (std::int64_t y = 1; y <= from.size(); ++y) to(y) = from(y);
  }
  o.ExpectationOptions(1) = s.gross_rate;
}

InterestRateSettings rescaled_interest_rate_settings(const InterestRateSettings& from, double q,
                                                     double new_rate) {
  // With q = 0.75 a rate of 0.02 becomes 0.015 and a gross factor of 1.06 becomes 1.045.
  InterestRateSettings to = transformed(
      from, [q](double x) { return x * q; }, [q](double x) { return (x - 1.0) * q + 1.0; });
  // Set directly so that the rounding of q does not enter the rate in force.
  to.gross_rate = 1.0 + new_rate;
  return to;
}

InterestRateSettings shifted_interest_rate_settings(const InterestRateSettings& from,
                                                    double shift) {
  const auto move = [shift](double x) { return x + shift; };
  // Adding the shift to a gross factor moves its rate part by the same amount, so one function
  // serves both kinds.
  return transformed(from, move, move);
}

void InterestRateFollower::move_to(Job& job, double new_rate) {
  const InterestRateSettings now = current_interest_rate_settings(job);
  const double in_force = now.gross_rate - 1.0;
  // The exact comparison works because a trial at the lower bound is stored as 1.0 + 0.0, which
  // gives back exactly 0.
  if (in_force != 0.0) {
    // Saved before the settings are overwritten: a move to 0 turns the rates into 0 and the gross
    // factors into 1, from which no proportion can be recovered.
    reference_ = now;
    reference_rate_ = in_force;
    have_reference_ = true;
    put_interest_rate_settings(job,
                               rescaled_interest_rate_settings(now, new_rate / in_force, new_rate));
  } else if (have_reference_) {
    // After 0.04, then 0, a move to 0.02 uses q = 0.5 on the settings saved at 0.04. Repeated
    // moves to 0 leave that reference untouched.
    put_interest_rate_settings(
        job, rescaled_interest_rate_settings(reference_, new_rate / reference_rate_, new_rate));
  } else {
    InterestRateSettings moved = shifted_interest_rate_settings(now, new_rate);
    moved.gross_rate = 1.0 + new_rate;
    put_interest_rate_settings(job, moved);
  }
}
