#pragma once
// The general-equilibrium job: a damped fixed-point iteration of the interest
// rate (ExpectationOptions element 1, less 1) and the wage factor
// (EconomyOptions element 8) towards the marginal products of a CES
// production function of the simulated households' wealth and labour income
// (experiments/ces_factor_prices.h), each trial a full solution and
// simulation, until both gaps are within 0.0005. The damping, 0.5 at the
// start, is cut (by 0.1 down to 0.1, then halved) when both gaps have grown
// against those of two passes earlier, and the iteration then goes back to
// the trial of two passes earlier; the trials are bounded (rate 0 to 0.15,
// wage factor 0.5 to 1.5), and the interest-rate settings follow the trial
// rate in proportion (experiments/interest_rate_settings.h). Every pass is
// logged to factor_prices.dat in the job directory; the 25th pass since the
// start or the last cut stops the run. The converged prices are reported
// (experiments/factor_prices_report.h): the log's last line, the console
// and factor_prices.xls.
//
// The innovations are drawn once and saved and released at the end; the
// population of the last trial stays in the store for the analyses that the
// dispatcher runs next, which then releases it.

#include <functional>

#include "core/job.h"
#include "experiments/ces_factor_prices.h"
#include "experiments/repeated_model_runs.h"

struct GeneralEquilibriumServices {
  RepeatedRunSteps runs;
  // The prices implied by the population in the store: the aggregates of
  // compute_ge_population_aggregates in the production function.
  std::function<FactorPrices(const Job&, const ProductionParameters&)> implied_prices;
};

GeneralEquilibriumServices model_general_equilibrium_services();

inline constexpr double kFactorPriceTolerance = 0.0005;
inline constexpr int kPassesBeforeStop = 25;

void solve_general_equilibrium(Job& job);
void solve_general_equilibrium(Job& job, const GeneralEquilibriumServices& services);
