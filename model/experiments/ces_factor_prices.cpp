#include "experiments/ces_factor_prices.h"

#include <cmath>

#include "core/fatal.h"
#include "core/text.h"

ProductionParameters read_production_parameters(const JobOptions& o) {
  ProductionParameters p;
  p.capital_offset_billions = o.EconomyOptions(11);
  p.alpha = o.EconomyOptions(12);
  p.delta = o.EconomyOptions(13);
  p.sigma = o.EconomyOptions(14);
  p.scale = o.EconomyOptions(15);
  if (!std::isfinite(p.sigma) || p.sigma == 0.0 || p.sigma == 1.0)
    fatal_stop({format("the elasticity of substitution between capital and labour, "
                       "EconomyOptions element 14, is %g: the production function of the "
                       "general-equilibrium job implies no factor prices",
                       p.sigma),
                "expected a value other than 0 and 1"});
  return p;
}

FactorPrices implied_factor_prices(const ProductionParameters& p, double W, double L) {
  const double K = W - 1.0e9 * p.capital_offset_billions;
  if (!(K > 0.0) || !(L > 0.0))
    fatal_stop({format("the simulated population gives aggregate wealth %.6g, less %.6g "
                       "billion (EconomyOptions element 11), a capital input of %.6g, and "
                       "aggregate labour income %.6g",
                       W, p.capital_offset_billions, K, L),
                "expected a capital input and a labour income above 0 for the prices of the "
                "general-equilibrium job"});
  const double rho = 1.0 - 1.0 / p.sigma;
  const double X = p.alpha * std::pow(K, rho) + (1.0 - p.alpha) * std::pow(L, rho);
  const double common = std::pow(X, 1.0 / (p.sigma - 1.0));
  FactorPrices implied;
  implied.rate = p.scale * p.alpha * std::pow(K, -1.0 / p.sigma) * common - p.delta;
  implied.wage = p.scale * (1.0 - p.alpha) * std::pow(L, -1.0 / p.sigma) * common;
  return implied;
}
