/*
 * Checks the quadrature rule against closed forms for one to four points, then against the moments
 * of the standard normal for sizes up to 30, where no short formula is at hand. Node order, weight
 * symmetry and the empty request are covered as well.
 */
#include "numerics/gauss_hermite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// E Z^k of a standard normal variable: (k - 1)!! for even k, 0 for odd k.
double normal_moment(int k) {
  if (k % 2 == 1) return 0.0;
  double m = 1.0;
  // For k = 6 the product is 5 * 3 = 15; for k = 0 the loop does not run and the moment is 1.
  for (int j = k - 1; j > 1; j -= 2) m *= j;
  return m;
}

TEST(GaussHermite, TextbookNodesAndWeights) {
  const double s3 = std::sqrt(3.0);
  // Four-point rule: z = sqrt(3 -+ sqrt 6), weights 1/(4 (3 -+ sqrt 6)).
  const double z4a = std::sqrt(3.0 - std::sqrt(6.0)), z4b = std::sqrt(3.0 + std::sqrt(6.0));
  const double w4a = 1.0 / (4.0 * (3.0 - std::sqrt(6.0))), w4b = 1.0 / (4.0 * (3.0 + std::sqrt(6.0)));
  const struct {
    int n;
    std::vector<double> nodes, weights;
  } cases[] = {
      {1, {0.0}, {1.0}},
      {2, {-1.0, 1.0}, {0.5, 0.5}},
      {3, {-s3, 0.0, s3}, {1.0 / 6, 2.0 / 3, 1.0 / 6}},
      {4, {-z4b, -z4a, z4a, z4b}, {w4b, w4a, w4a, w4b}},
  };
  for (const auto& c : cases) {
    Vec1<double> nodes(c.n), weights(c.n);
    compute_gauss_hermite_rule(c.n, nodes, weights);
    for (int i = 1; i <= c.n; ++i) {
      EXPECT_NEAR(nodes(i), c.nodes[i - 1], 1e-13) << c.n << " node " << i;
      EXPECT_NEAR(weights(i), c.weights[i - 1], 1e-14) << c.n << " weight " << i;
    }
  }
}

TEST(GaussHermite, IntegratesPolynomialsUpToDegreeTwoNMinusOne) {
  for (int n : {1, 2, 3, 4, 5, 7, 10, 15, 20, 30}) {
    Vec1<double> nodes(n), weights(n);
    compute_gauss_hermite_rule(n, nodes, weights);
    for (int i = 1; i < n; ++i) EXPECT_LT(nodes(i), nodes(i + 1)) << n;
    // Exact equality holds because both weights of a pair are stored from one value and divided by
    // the same total.
    for (int i = 1; i <= n; ++i) EXPECT_EQ(weights(i), weights(n + 1 - i)) << n;
    // An n-point rule is exact up to degree 2n - 1 and no further: two points give 1 for the
    // fourth moment, whose true value is 3.
    for (int k = 0; k <= 2 * n - 1; ++k) {
      double sum = 0.0, scale = 0.0;
      for (int i = 1; i <= n; ++i) {
        sum += weights(i) * std::pow(nodes(i), k);
        scale += weights(i) * std::pow(std::fabs(nodes(i)), k);
      }
      // Odd moments vanish by symmetry; compare to the absolute moment then.
      EXPECT_LE(std::fabs(sum - normal_moment(k)), 1e-12 * scale) << "n " << n << " k " << k;
    }
  }
}

TEST(GaussHermite, NonPositiveCountLeavesTheArraysUntouched) {
  Vec1<double> nodes(2), weights(2);
  nodes.fill(7.0);
  weights.fill(8.0);
  // The count is tested before the vector sizes, so -3 returns quietly too.
  for (int n : {0, -3}) compute_gauss_hermite_rule(n, nodes, weights);
  EXPECT_EQ(nodes(1), 7.0);
  EXPECT_EQ(weights(2), 8.0);
}

}  // namespace
