#include "experiments/ces_factor_prices.h"

#include <gtest/gtest.h>

#include <cmath>

#include "population/population_test_job.h"

namespace {

ProductionParameters production(double offset, double alpha, double delta, double sigma,
                                double scale) {
  PopulationTestJob t;
  JobOptions& o = t.job.options;
  o.EconomyOptions(11) = offset;
  o.EconomyOptions(12) = alpha;
  o.EconomyOptions(13) = delta;
  o.EconomyOptions(14) = sigma;
  o.EconomyOptions(15) = scale;
  return read_production_parameters(o);
}

// K = L = 100, alpha 0.3, sigma 2 (rho 0.5): X = 10, the marginal products
// 0.3 and 0.7; the capital input is the wealth less element 11 in billions.
TEST(CesFactorPrices, MarginalProductsOfAHandCase) {
  const ProductionParameters p = production(0.5, 0.3, 0.1, 2, 1);
  const FactorPrices f = implied_factor_prices(p, 100 + 0.5e9, 100);
  EXPECT_NEAR(f.rate, 0.3 - 0.1, 1e-15);
  EXPECT_NEAR(f.wage, 0.7, 1e-15);
}

// Constant returns: the factors' marginal products exhaust the output.
TEST(CesFactorPrices, FactorPaymentsExhaustTheOutput) {
  for (const double sigma : {0.4, 0.9, 1.2, 3.0}) {
    const ProductionParameters p = production(0, 0.35, 0.06, sigma, 1.7);
    const double K = 2.5e12, L = 9.1e11;
    const FactorPrices f = implied_factor_prices(p, K, L);
    const double rho = 1 - 1 / sigma;
    const double Y = 1.7 * std::pow(0.35 * std::pow(K, rho) + 0.65 * std::pow(L, rho), 1 / rho);
    EXPECT_NEAR(((f.rate + 0.06) * K + f.wage * L) / Y, 1.0, 1e-12) << sigma;
  }
}

TEST(CesFactorPrices, NoPricesWithoutCapitalOrLabourOrWithSigmaZeroOrOne) {
  const ProductionParameters p = production(2, 0.3, 0.1, 2, 1);
  EXPECT_EQ(fatal_lines([&] { implied_factor_prices(p, 2e9, 100); }),
            (std::vector<std::string>{
                "the simulated population gives aggregate wealth 2e+09, less 2 billion "
                "(EconomyOptions element 11), a capital input of 0, and aggregate labour income "
                "100",
                "expected a capital input and a labour income above 0 for the prices of the "
                "general-equilibrium job"}));
  EXPECT_FALSE(fatal_lines([&] { implied_factor_prices(p, 3e9, 0); }).empty());
  EXPECT_FALSE(fatal_lines([&] { implied_factor_prices(p, 3e9, std::nan("")); }).empty());
  for (const double sigma : {1.0, 0.0}) {
    const auto lines = fatal_lines([&] { production(0, 0.3, 0.1, sigma, 1); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("EconomyOptions element 14"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "expected a value other than 0 and 1");
  }
}

}  // namespace
