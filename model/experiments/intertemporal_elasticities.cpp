/*
 * Measures how mean consumption growth responds to the interest rate, by finite differences around
 * a baseline. The job draws its innovations once, measures the baseline, then reruns the kept
 * starting population under a raised and a lowered rate and prints one elasticity for each. The
 * runs change the job's options in place, so the baseline rate is read first and the original
 * settings are held aside.
 */
#include "experiments/intertemporal_elasticities.h"

#include <cmath>

#include "core/fatal.h"
#include "core/real_text.h"
#include "core/text.h"
#include "experiments/interest_rate_settings.h"
#include "experiments/year_on_year_change.h"

namespace {

double measured_change(Job& job, const std::string& what) {
  const YearOnYearChange change = mean_year_on_year_change(job, what);
  if (change.rows_left_out > 0)
    job.console().line(format(" %lld rows of %s left out of the mean year-on-year change of "
                              "consumption: consumption of 0 or less",
                              static_cast<long long>(change.rows_left_out), what.c_str()));
  return change.mean;
}

// Element 63 above 0.5 forces both steps whatever elements 28 and 29 say; otherwise those two
// switch the solve and the simulation separately.
void simulate_baseline(Job& job, const RepeatedRunSteps& steps) {
  const JobOptions& o = job.options;
  if (o.ModelOptions(63) > 0.5) {
    steps.trial.solve_life_cycle(job);
    steps.trial.simulate_population(job);
    return;
  }
  if (o.ModelOptions(28) > 0.5) steps.trial.solve_life_cycle(job);
  if (o.ModelOptions(29) > 0.5) {
    steps.trial.simulate_population(job);
    return;
  }
  // The started population is the baseline, in the prices a simulation
  // leaves its population in.
  steps.uprate_to_output_prices(job);
  if (steps.grid_solution_in_memory(job)) steps.release_grid_solution(job);
}

// The first test is negated so that a NaN rate stops too; an infinite rate passes it and needs the
// second. A rate of exactly 0.005 is refused, as the lowered rate would be 0.
void check_gross_rate(double gross_rate) {
  if (!(gross_rate - kInterestRateShift > 0.0) || !std::isfinite(gross_rate))
    fatal_stop({format("the gross interest rate, ExpectationOptions element 1, is %g: lowered "
                       "by %g it has no logarithm",
                       gross_rate, kInterestRateShift),
                format("expected a gross rate above %g for the elasticities job",
                       kInterestRateShift)});
}

}  // namespace

std::string intertemporal_elasticity_line(int k, double elasticity) {
  return format(" intertemporal elasticity, full-population %d = ", k) +
         general_field(elasticity, 15, 7);
}

void compute_intertemporal_elasticities(Job& job) {
  compute_intertemporal_elasticities(job, model_repeated_run_steps());
}

void compute_intertemporal_elasticities(Job& job, const RepeatedRunSteps& steps) {
  const double R0 = job.options.ExpectationOptions(1);
  check_gross_rate(R0);
  steps.init_innovations(job);
  // Must precede the starting step, whose population is the one both reruns start from.
  keep_starting_population_for_reruns(job);
  steps.trial.starting_population(job);
  simulate_baseline(job, steps);
  const double m0 = measured_change(job, "the baseline population");

  const InterestRateSettings saved = current_interest_rate_settings(job);
  struct Run {
    double shift;
    const char* what;
    double mean = 0, gross_rate = 0;
  } runs[2] = {{kInterestRateShift, "the raised-rate population"},
               {-kInterestRateShift, "the lowered-rate population"}};
  for (Run& run : runs) {
    // Each shift is applied to the saved settings, not to those in force: from 1.04 the runs use
    // 1.045 and 1.035, whereas chaining would bring the second back to 1.04.
    put_interest_rate_settings(job, shifted_interest_rate_settings(saved, run.shift));
    rerun_on_kept_population(job, steps);
    run.mean = measured_change(job, run.what);
    run.gross_rate = job.options.ExpectationOptions(1);
  }
  end_reruns(job);
  steps.save_and_release_innovations(job);
  steps.release_population(job);

  for (int k = 1; k <= 2; ++k) {
    const Run& run = runs[k - 1];
    // With R0 at 1.04 the denominators are about 0.004796 and -0.004819, so a growth change of
    // 0.0005 in the raised run gives about 0.104.
    const double elasticity = (run.mean - m0) / (std::log(run.gross_rate) - std::log(R0));
    job.console().line(intertemporal_elasticity_line(k, elasticity));
  }
}
