#pragma once
// The prices a CES production function of the households' capital and labour
// implies: the marginal product of capital net of depreciation (the interest
// rate) and the marginal product of labour (the wage factor), with
// Y = A (alpha K^rho + (1 - alpha) L^rho)^(1/rho), rho = 1 - 1/sigma.

#include "core/job.h"

struct ProductionParameters {
  double capital_offset_billions = 0;  // EconomyOptions element 11
  double alpha = 0;                    // element 12: capital share
  double delta = 0;                    // element 13: depreciation rate
  double sigma = 0;                    // element 14: elasticity of substitution
  double scale = 0;                    // element 15: productivity A
};

struct FactorPrices {
  double rate = 0;  // interest rate (a net rate, not a gross factor)
  double wage = 0;  // wage factor
};

// Elements 11 to 15 of EconomyOptions, each checked: a capital share not
// strictly between 0 and 1, a depreciation rate outside 0 to 1, an elasticity
// of substitution of 1 or not above 0, a productivity scale not above 0, or
// a value that is not a number is a fatal stop naming the element.
ProductionParameters read_production_parameters(const JobOptions& options);

// The implied prices of aggregate wealth W and labour income L; the capital
// input is W less element 11 in billions. A capital input or a labour income
// of 0 or less (or not a number) has no marginal product: a fatal stop naming
// the aggregates, before any division.
FactorPrices implied_factor_prices(const ProductionParameters& production,
                                   double aggregate_wealth, double aggregate_labour_income);
