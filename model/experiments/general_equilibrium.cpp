/*
 * Searches for the interest rate and wage factor that the simulated population itself implies. The
 * job carries the trial: each pass writes the next prices into its options, reruns the model on
 * the kept population, and only then computes the implied prices. Trials and gaps of the two
 * preceding passes are held back so that growing gaps can send the search to an earlier trial with
 * a smaller step. The model's steps come in as services, which lets the same loop run on
 * substitutes.
 */
#include "experiments/general_equilibrium.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/text.h"
#include "experiments/factor_prices_log.h"
#include "experiments/factor_prices_report.h"
#include "experiments/ge_population_aggregates.h"
#include "experiments/interest_rate_settings.h"

namespace {

// Far above ordinary gaps, so both_grew stays false until gaps of two passes earlier reach G2; the
// first cut can then come on pass 3.
constexpr FactorPrices kNoGapsYet{500.0, 500.0};

// A gap that is not a number fails both comparisons and would count as within the tolerance, so
// the loop has to test for it first.
bool within_tolerance(const FactorPrices& gap) {
  return !(std::fabs(gap.rate) > kFactorPriceTolerance ||
           std::fabs(gap.wage) > kFactorPriceTolerance);
}

// Magnitudes are compared strictly: a mere change of sign, or gaps standing still at a bound, is
// not growth.
bool both_grew(const FactorPrices& gap, const FactorPrices& earlier) {
  return std::fabs(gap.wage) > std::fabs(earlier.wage) &&
         std::fabs(gap.rate) > std::fabs(earlier.rate);
}

// The threshold lies above 0.1 so that a 0.1 reached by repeated subtraction, whatever its
// rounding, is halved to 0.05 instead of dropping to about 0.
double cut_damping(double lambda) { return lambda > 0.11 ? lambda - 0.1 : lambda / 2.0; }

// (1 - lambda) x from + lambda x towards, bounded; written as a step from
// `from` so that a step towards itself (after a damping cut) is `from`
// exactly and the trial of two passes earlier is evaluated again.
FactorPrices damped_step(const FactorPrices& from, const FactorPrices& towards, double lambda) {
  FactorPrices next;
  next.wage = std::clamp(from.wage + lambda * (towards.wage - from.wage), 0.5, 1.5);
  next.rate = std::clamp(from.rate + lambda * (towards.rate - from.rate), 0.0, 0.15);
  return next;
}

[[noreturn]] void stop_on_gaps_not_numbers(int pass, const FactorPricesRow& row) {
  fatal_stop({format("the gaps of the trial of pass %d of the general-equilibrium iteration are "
                     "not numbers",
                     pass),
              format("trial interest rate %.15g and wage factor %.15g, implied interest rate "
                     "%.15g and wage factor %.15g",
                     row.trial.rate, row.trial.wage, row.implied.rate, row.implied.wage),
              "expected finite prices from the production function of EconomyOptions elements "
              "11 to 15 (the trial of each pass is its line of factor_prices.dat)"});
}

[[noreturn]] void stop_after_too_many_passes() {
  fatal_stop({"More than 30 iterations in solution to general equilibrium conditions",
              "See file factor_prices.dat in job directory for a list of simulated trials",
              "The user manual describes what the values in each column refer to"},
             "Press Enter to continue, or close window to terminate");
}

}  // namespace

GeneralEquilibriumServices model_general_equilibrium_services() {
  GeneralEquilibriumServices s;
  s.runs = model_repeated_run_steps();
  s.implied_prices = [](const Job& job, const ProductionParameters& production) {
    double wealth = 0, labour_income = 0;
    compute_ge_population_aggregates(job, wealth, labour_income);
    return implied_factor_prices(production, wealth, labour_income);
  };
  return s;
}

void solve_general_equilibrium(Job& job) {
  solve_general_equilibrium(job, model_general_equilibrium_services());
}

void solve_general_equilibrium(Job& job, const GeneralEquilibriumServices& services) {
  JobOptions& o = job.options;
  const RepeatedRunSteps& runs = services.runs;
  const ProductionParameters production = read_production_parameters(o);
  double lambda = 0.5;
  int c = 0, n = 0;
  FactorPricesLog log(job.run.job_directory / "factor_prices.dat");

  runs.trial.solve_life_cycle(job);
  runs.init_innovations(job);
  // Has to precede the first start, which then keeps the copy that the reruns put back.
  keep_starting_population_for_reruns(job);
  runs.trial.starting_population(job);
  runs.trial.simulate_population(job);
  FactorPricesRow current{{o.ExpectationOptions(1) - 1.0, o.EconomyOptions(8)},
                          services.implied_prices(job, production)};

  FactorPrices T1 = current.trial, T2 = current.trial;
  FactorPrices G1 = kNoGapsYet, G2 = kNoGapsYet;
  InterestRateFollower rates;
  for (;;) {
    const FactorPrices gap = current.gap();
    if (std::isnan(gap.rate) || std::isnan(gap.wage)) {
      // n counts the passes already logged, hence n + 1; the row is written before the stop
      // because the message refers to it.
      log.record(n + 1, current);
      stop_on_gaps_not_numbers(n + 1, current);
    }
    if (within_tolerance(gap)) break;
    ++n;
    ++c;
    log.record(n, current);
    if (c == kPassesBeforeStop) stop_after_too_many_passes();

    FactorPrices from = current.trial, towards = current.implied;
    if (both_grew(gap, G2)) {
      lambda = cut_damping(lambda);
      // The cutting pass counts as the first of the new run.
      c = 1;
      // On pass 3, T2 is the trial of pass 1. Equal ends give a zero step, so pass 4 repeats that
      // trial and the smaller lambda first acts on pass 4's own step.
      from = towards = T2;
      // The shift below moves this into G2, so the pass repeating the old trial cannot cut again.
      G1 = kNoGapsYet;
    }
    const FactorPrices next = damped_step(from, towards, lambda);
    o.EconomyOptions(8) = next.wage;
    T2 = T1;
    T1 = from;
    rates.move_to(job, next.rate);
    rerun_on_kept_population(job, runs);
    G2 = G1;
    G1 = gap;
    current = {next, services.implied_prices(job, production)};
  }
  report_equilibrium_prices(job, log, current, n);
  end_reruns(job);
  runs.save_and_release_innovations(job);
}
