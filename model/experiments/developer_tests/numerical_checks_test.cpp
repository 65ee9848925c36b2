/*
 * Checks each numerical routine against a property or known result: a matrix times its inverse,
 * symmetric quantiles, normal moments, the minimum of Rosenbrock's function and a stable sort.
 * Tolerances are set test by test, tight for direct calculations and wider for the iterative
 * search.
 */
#include "experiments/developer_tests/numerical_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>
#include <vector>

#include "decisions/optimiser/objective.h"

namespace {

TEST(DeveloperNumericalTests, MatrixInversionGivesTheInverseOfTheCorrelationMatrix) {
  const MatrixInversionTest r = run_matrix_inversion_test();
  EXPECT_EQ(r.factor_status, 0);
  EXPECT_EQ(r.invert_status, 0);
  const Array2<double> m = inversion_test_matrix();
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      // The inverse is multiplied by a freshly built matrix, since the routine's own copy was
      // overwritten.
      double product = 0.0;
      for (int k = 1; k <= 5; ++k) product += m(i, k) * r.inverse(k, j);
      EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
      EXPECT_NEAR(r.inverse(i, j), r.inverse(j, i), 1e-12);  // a symmetric inverse
    }
  // The quantiles rise, mirror about the median and scale with the sd.
  ASSERT_EQ(r.quantiles.size(), 999);
  EXPECT_NEAR(r.quantiles(500), 0.0, 1e-12);
  // Entry 975 is the 0.975 quantile, 1.95996 standard deviations above the mean, or about 0.4438.
  EXPECT_NEAR(r.quantiles(975), 0.22645633169509 * 1.959963984540054, 1e-8);
  for (int i = 1; i < 999; ++i) {
    EXPECT_LT(r.quantiles(i), r.quantiles(i + 1)) << i;
    // Entries i and 1000 - i belong to probabilities adding to 1, such as 0.025 and 0.975, so they
    // differ only in sign.
    EXPECT_NEAR(r.quantiles(i), -r.quantiles(1000 - i), 1e-9) << i;
  }
}

TEST(DeveloperNumericalTests, NormalInverseGivesItsArgumentBack) {
  EXPECT_NEAR(run_normal_inverse_test(), 0.6, 1e-9);
}

TEST(DeveloperNumericalTests, GaussHermiteRuleIntegratesNormalMoments) {
  const GaussHermiteTest r = run_gauss_hermite_test();
  ASSERT_EQ(r.nodes.size(), 21);
  double moments[4] = {0, 0, 0, 0};  // E 1, E Z^2, E Z^4, E Z^6
  for (int i = 1; i <= 21; ++i) {
    // Node i pairs with 22 - i; node 11 is its own mirror and must be 0.
    EXPECT_NEAR(r.nodes(i), -r.nodes(22 - i), 1e-12) << i;
    if (i > 1) {
      EXPECT_LT(r.nodes(i - 1), r.nodes(i));
    }
    EXPECT_GT(r.weights(i), 0.0);
    // A 21-point rule is exact up to degree 41, so powers 0, 2, 4 and 6 leave only rounding error.
    // The weights must already be scaled to the normal density, since they are to add up to 1.
    for (int k = 0; k < 4; ++k) moments[k] += r.weights(i) * std::pow(r.nodes(i), 2 * k);
  }
  EXPECT_NEAR(r.nodes(11), 0.0, 1e-14);
  EXPECT_NEAR(moments[0], 1.0, 1e-12);
  EXPECT_NEAR(moments[1], 1.0, 1e-10);
  EXPECT_NEAR(moments[2], 3.0, 1e-10);
  EXPECT_NEAR(moments[3], 15.0, 1e-9);
}

TEST(DeveloperNumericalTests, OptimiserFindsTheRosenbrockMinimumInsideTheBox) {
  std::ostringstream out;
  std::istringstream in;
  Console console(out, in);
  const OptimiserTest r = run_optimiser_test(console);
  EXPECT_NEAR(r.point(1), 1.0, 1e-3);
  EXPECT_NEAR(r.point(2), 1.0, 1e-3);
  // The reported minimum has to be the function's value at the reported point, not at some earlier
  // trial point.
  EXPECT_DOUBLE_EQ(r.minimum, rosenbrock_function(r.point));
  EXPECT_LT(r.minimum, 1e-6);
  EXPECT_EQ(out.str(), "");
}

TEST(DeveloperNumericalTests, RankingOrdersTheFixedVectorEqualValuesInTheirOrder) {
  SecondaryUniform secondary;
  const RankingTest r = run_ranking_test(secondary);
  // Ties show the order kept: value 1 stands at positions 3 and 6, value 21 at 13 and 17, and the
  // largest, 87, at 8.
  const std::vector<int> expected = {3,  6, 10, 7,  11, 1,  5,  12, 21, 2,  9,
                                     20, 4, 19, 18, 22, 15, 16, 13, 17, 14, 8};
  ASSERT_EQ(r.fixed_ranking.size(), 22);
  EXPECT_EQ(std::vector<int>(r.fixed_ranking.storage().begin(), r.fixed_ranking.storage().end()),
            expected);
  // The random vector through the sort and rank vectors: a stable ascending order.
  std::vector<int> order(22);
  std::iota(order.begin(), order.end(), 1);
  // The seed changes with the clock, so the expected order is sorted afresh from the returned
  // values, with positions counted from 1.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return r.random_values(a) < r.random_values(b); });
  EXPECT_EQ(std::vector<int>(r.random_ranking.storage().begin(), r.random_ranking.storage().end()),
            order);
  for (int i = 1; i <= 22; ++i) {
    EXPECT_GE(r.random_values(i), -50.0);
    EXPECT_LT(r.random_values(i), 50.0);
  }
}

}  // namespace
