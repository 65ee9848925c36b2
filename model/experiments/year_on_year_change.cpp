/*
 * Averages the log change of consumption between two neighbouring year columns of the population
 * store, in one pass that sums weighted changes and weights. The second overload runs the same
 * pass and hands back only the mean.
 */
#include "experiments/year_on_year_change.h"

#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

YearOnYearChange mean_year_on_year_change(const Job& job, const std::string& what) {
  const PopulationStore& s = job.population;
  const int p = s.reference_period;
  const bool adults_explicit = job.options.ModelOptions(18) > 0.5;
  const std::int64_t rows = std::min<std::int64_t>(job.settings.population_size, s.age.extent(1));
  YearOnYearChange out;
  double weighted = 0.0, weights = 0.0;
  // When the store does not hold the following year the loop is skipped, the weights stay 0 and
  // the stop below is reached.
  if (p >= 1 && p + 1 <= s.years_held) {
    for (std::int64_t i = 1; i <= rows; ++i) {
      if (!(s.age(i, p) > 0.1 && s.age(i, p + 1) > 0.1)) continue;
      const double now = s.cons(i, p), next = s.cons(i, p + 1);
      // Written as a negated test so that a NaN consumption is left out and counted as well,
      // instead of spoiling the sum.
      if (!(now > 0.0 && next > 0.0)) {
        ++out.rows_left_out;
        continue;
      }
      const double v = adults_explicit ? 1.0 / s.na(i, p + 1) : 1.0;
      weighted += v * (std::log(next) - std::log(now));
      weights += v;
    }
  }
  if (!(weights > 0.0)) {
    const int year = nint(job.options.SimulationFrameOptions(3));
    fatal_stop({format("no row of %s is present in both %d and %d with a consumption above 0",
                       what.c_str(), year, year + 1),
                "expected rows present in the reference year of the simulation "
                "(SimulationFrameOptions element 3) and the next, for the mean year-on-year "
                "change of log consumption"});
  }
  out.mean = weighted / weights;
  return out;
}

void mean_year_on_year_change(const Job& job, double& mean) {
  mean = mean_year_on_year_change(job, "the simulated population").mean;
}
