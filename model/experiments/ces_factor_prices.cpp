/*
 * Turns five numbers of a job's options into the interest rate and wage factor that a CES
 * production function gives for aggregate wealth and labour income. Parameters are read and
 * range-checked first, and the price formulas divide by sigma and by sigma - 1 relying on those
 * checks. Only the two aggregates are checked again when prices are computed, because they come
 * from the simulated population.
 */
#include "experiments/ces_factor_prices.h"

#include <cmath>

#include "core/fatal.h"
#include "core/text.h"

namespace {

// A production parameter outside its range gives no marginal product, or one
// the iteration cannot reach (a capital share of 0 prices capital at minus the
// depreciation rate): refused at the start, not after passes of full runs.
void check_production_parameter(int element, const char* name, double value, bool sound,
                                const char* expected) {
  // NaN already fails the callers' range comparisons, but an infinite elasticity or scale would
  // pass them, so finiteness is tested here for all five.
  if (sound && std::isfinite(value)) return;
  fatal_stop({format("the %s, EconomyOptions element %d, is %g: the production function of the "
                     "general-equilibrium job implies no factor prices",
                     name, element, value),
              expected});
}

}  // namespace

ProductionParameters read_production_parameters(const JobOptions& o) {
  ProductionParameters p;
  p.capital_offset_billions = o.EconomyOptions(11);
  p.alpha = o.EconomyOptions(12);
  p.delta = o.EconomyOptions(13);
  p.sigma = o.EconomyOptions(14);
  p.scale = o.EconomyOptions(15);
  // No range applies to the offset, so `sound` is simply true and finiteness is its whole test; a
  // negative offset is accepted and raises the capital input.
  check_production_parameter(11, "capital held outside production (in billions)",
                             p.capital_offset_billions, true, "expected a finite amount");
  check_production_parameter(12, "capital share", p.alpha, p.alpha > 0.0 && p.alpha < 1.0,
                             "expected a value above 0 and below 1");
  check_production_parameter(13, "depreciation rate", p.delta, p.delta >= 0.0 && p.delta <= 1.0,
                             "expected a value from 0 to 1");
  check_production_parameter(14, "elasticity of substitution between capital and labour",
                             p.sigma, p.sigma > 0.0 && p.sigma != 1.0,
                             "expected a value above 0 other than 1");
  check_production_parameter(15, "productivity scale", p.scale, p.scale > 0.0,
                             "expected a value above 0");
  return p;
}

FactorPrices implied_factor_prices(const ProductionParameters& p, double W, double L) {
  const double K = W - 1.0e9 * p.capital_offset_billions;
  // Written as negated comparisons so that a NaN aggregate is refused too; `K <= 0.0` would let it
  // through.
  if (!(K > 0.0) || !(L > 0.0))
    fatal_stop({format("the simulated population gives aggregate wealth %.6g, less %.6g "
                       "billion (EconomyOptions element 11), a capital input of %.6g, and "
                       "aggregate labour income %.6g",
                       W, p.capital_offset_billions, K, L),
                "expected a capital input and a labour income above 0 for the prices of the "
                "general-equilibrium job"});
  const double rho = 1.0 - 1.0 / p.sigma;
  const double X = p.alpha * std::pow(K, rho) + (1.0 - p.alpha) * std::pow(L, rho);
  // The factor X^(1/rho - 1) shared by both marginal products, since 1/rho - 1 equals 1/(sigma -
  // 1). With K = 400, L = 100, alpha 0.3, sigma 2 and scale 1, X is 0.3 x 20 + 0.7 x 10 = 13, the
  // gross return on capital 0.3 / 20 x 13 = 0.195 and the wage 0.7 / 10 x 13 = 0.91.
  const double common = std::pow(X, 1.0 / (p.sigma - 1.0));
  FactorPrices implied;
  implied.rate = p.scale * p.alpha * std::pow(K, -1.0 / p.sigma) * common - p.delta;
  implied.wage = p.scale * (1.0 - p.alpha) * std::pow(L, -1.0 / p.sigma) * common;
  return implied;
}
