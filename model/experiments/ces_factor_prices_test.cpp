/*
 * Checks the factor prices against a case worked by hand, against the adding-up property of
 * constant returns, and at the inputs that must stop the run. Parameters go through the real
 * reader, so a test of prices also passes through its range checks. Stops are compared by their
 * message lines, which fixes the wording as well as the refusal.
 */
#include "experiments/ces_factor_prices.h"

#include <gtest/gtest.h>

#include <cmath>

#include "population/population_test_job.h"

namespace {

// Puts the five values into elements 11 to 15 of a test job's options and reads them back as a run
// would; an unsound value therefore stops here, before any price is computed.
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
  // The wealth is the offset of 0.5 billion plus 100, which leaves a capital input of exactly 100.
  const FactorPrices f = implied_factor_prices(p, 100 + 0.5e9, 100);
  EXPECT_NEAR(f.rate, 0.3 - 0.1, 1e-15);
  EXPECT_NEAR(f.wage, 0.7, 1e-15);
}

// Constant returns: the factors' marginal products exhaust the output.
TEST(CesFactorPrices, FactorPaymentsExhaustTheOutput) {
  // Elasticities on both sides of 1 give rho both signs: 0.4 makes it -1.5, 3.0 makes it 2/3.
  for (const double sigma : {0.4, 0.9, 1.2, 3.0}) {
    const ProductionParameters p = production(0, 0.35, 0.06, sigma, 1.7);
    const double K = 2.5e12, L = 9.1e11;
    const FactorPrices f = implied_factor_prices(p, K, L);
    const double rho = 1 - 1 / sigma;
    const double Y = 1.7 * std::pow(0.35 * std::pow(K, rho) + 0.65 * std::pow(L, rho), 1 / rho);
    // The rate is net of depreciation, so 0.06 is added back to get the gross return on capital.
    // Dividing by Y makes the tolerance relative; an absolute 1e-12 would mean nothing for output
    // of this size.
    EXPECT_NEAR(((f.rate + 0.06) * K + f.wage * L) / Y, 1.0, 1e-12) << sigma;
  }
}

TEST(CesFactorPrices, NoPricesWithoutCapitalOrLabourOrWithSigmaZeroOrOne) {
  const ProductionParameters p = production(2, 0.3, 0.1, 2, 1);
  // Wealth of 2e9 less the offset of 2 billion is a capital input of exactly 0, the boundary that
  // must be refused.
  EXPECT_EQ(fatal_lines([&] { implied_factor_prices(p, 2e9, 100); }),
            (std::vector<std::string>{
                "the simulated population gives aggregate wealth 2e+09, less 2 billion "
                "(EconomyOptions element 11), a capital input of 0, and aggregate labour income "
                "100",
                "expected a capital input and a labour income above 0 for the prices of the "
                "general-equilibrium job"}));
  // Wealth of 3e9 leaves 1e9 of capital, so the labour income alone causes this stop and the next.
  EXPECT_FALSE(fatal_lines([&] { implied_factor_prices(p, 3e9, 0); }).empty());
  EXPECT_FALSE(fatal_lines([&] { implied_factor_prices(p, 3e9, std::nan("")); }).empty());
}

// Each production parameter is checked as it is read, naming its element.
TEST(CesFactorPrices, ProductionParametersOutsideTheirRangesStopNamingTheElement) {
  struct Case {
    double offset, alpha, delta, sigma, scale;
    int element;
    const char* expected;
  };
  const double nan = std::nan("");
  // Each row spoils one value and keeps the others sound, so the element named in the message can
  // only be the spoiled one.
  const Case cases[] = {
      {0, 0.0, 0.1, 2, 1, 12, "expected a value above 0 and below 1"},
      {0, 1.0, 0.1, 2, 1, 12, "expected a value above 0 and below 1"},
      {0, -0.2, 0.1, 2, 1, 12, "expected a value above 0 and below 1"},
      {0, nan, 0.1, 2, 1, 12, "expected a value above 0 and below 1"},
      {0, 0.3, -0.01, 2, 1, 13, "expected a value from 0 to 1"},
      {0, 0.3, 1.5, 2, 1, 13, "expected a value from 0 to 1"},
      {0, 0.3, 0.1, 1.0, 1, 14, "expected a value above 0 other than 1"},
      {0, 0.3, 0.1, 0.0, 1, 14, "expected a value above 0 other than 1"},
      {0, 0.3, 0.1, -2.0, 1, 14, "expected a value above 0 other than 1"},
      {0, 0.3, 0.1, 2, 0.0, 15, "expected a value above 0"},
      {nan, 0.3, 0.1, 2, 1, 11, "expected a finite amount"},
  };
  for (const Case& c : cases) {
    const auto lines =
        fatal_lines([&] { production(c.offset, c.alpha, c.delta, c.sigma, c.scale); });
    // A stop has two lines, the finding and the expectation; the size is asserted first because
    // both are indexed below.
    ASSERT_EQ(lines.size(), 2u) << c.element;
    EXPECT_NE(lines[0].find("EconomyOptions element " + std::to_string(c.element) + ","),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], c.expected) << c.element;
  }
  EXPECT_EQ(fatal_lines([&] { production(0, 0.0, 0.1, 2, 1); })[0],
            "the capital share, EconomyOptions element 12, is 0: the production function of the "
            "general-equilibrium job implies no factor prices");
  // The edges that are sound pass: no depreciation, full depreciation.
  EXPECT_NO_THROW(production(0, 0.3, 0.0, 0.5, 1));
  // A negative offset is sound as well, since element 11 only has to be finite.
  EXPECT_NO_THROW(production(-3, 0.3, 1.0, 2, 1));
}

}  // namespace
