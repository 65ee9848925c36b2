/*
 * Checks the sandwich matrix against its closed form on a small case, then checks that the loop
 * and BLAS roads agree on either side of the switch between them. SandwichCase supplies the larger
 * inputs for the second test, and inverse wraps the library inversion for the first.
 */
#include "estimation/sandwich_vcv.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/invert_matrix.h"

namespace {

// A symmetric positive definite M x M matrix and an M x 2 Jacobian, built by
// one rule for any M.
struct SandwichCase {
  Array2<double> G, Omega, W;
  explicit SandwichCase(int m) : G(m, 2), Omega(m, m), W(m, m) {
    for (int i = 1; i <= m; ++i) {
      G(i, 1) = 1.0 + 0.5 * std::sin(i);
      G(i, 2) = 0.3 * std::cos(2.0 * i) - 0.01 * i;
      for (int j = 1; j <= m; ++j) {
        // The correlation fades with distance, and the 1 added to the diagonal below makes each
        // variance 1.2 and keeps the matrix positive definite.
        Omega(i, j) = 0.2 * std::exp(-std::abs(i - j) / 3.0);
        // The diagonal runs from 1.0 to 1.6 and the other entries are at most 0.005, so at the
        // sizes used here the diagonal dominates each row.
        W(i, j) = i == j ? 1.0 + 0.1 * (i % 7) : 0.01 / (1 + std::abs(i - j));
      }
      Omega(i, i) += 1.0;
    }
  }
};

Array2<double> inverse(const Array2<double>& a) {
  Array2<double> inv;
  std::int32_t status = 0;
  invert_matrix_w(static_cast<std::int32_t>(a.extent(1)), a, inv, status);
  return inv;
}

TEST(SandwichVcv, WithTheInverseOfOmegaAsWeightItIsTheInverseOfGWG) {
  // Two parameters, three moments, by hand.
  Array2<double> G(3, 2), Omega(3, 3);
  const double g[3][2] = {{1, 0}, {0.5, 2}, {-1, 1}};
  const double o[3][3] = {{2, 0.5, 0}, {0.5, 1, 0.25}, {0, 0.25, 3}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 2; ++j) G(i, j) = g[i - 1][j - 1];
    for (int j = 1; j <= 3; ++j) Omega(i, j) = o[i - 1][j - 1];
  }
  const Array2<double> W = inverse(Omega);
  Array2<double> GtW(2, 3), H(2, 2);
  // G'W and H are formed by loops of the test's own, so an error in matrix_product cannot cancel
  // out of the comparison.
  for (int a = 1; a <= 2; ++a)
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) GtW(a, i) += G(k, a) * W(k, i);
  for (int a = 1; a <= 2; ++a)
    for (int b = 1; b <= 2; ++b)
      for (int i = 1; i <= 3; ++i) H(a, b) += GtW(a, i) * G(i, b);
  const Array2<double> expected = inverse(H);
  const Array2<double> vcv = sandwich_vcv(G, W, Omega);
  for (int a = 1; a <= 2; ++a)
    for (int b = 1; b <= 2; ++b) EXPECT_NEAR(vcv(a, b), expected(a, b), 1e-13) << a << b;
  EXPECT_GT(vcv(1, 1), 0.0);
}

TEST(SandwichVcv, BlasFromTwoHundredAndOneMomentsAgreesWithTheLoops) {
  EXPECT_EQ(inner_product_road(200), ProductRoad::kLoops);
  EXPECT_EQ(inner_product_road(201), ProductRoad::kBlas);
  for (const int m : {200, 201}) {
    SCOPED_TRACE(m);
    const SandwichCase c(m);
    const Array2<double> by_road = sandwich_vcv(c.G, c.W, c.Omega);
    const Array2<double> by_loops = sandwich_vcv(c.G, c.W, c.Omega, ProductRoad::kLoops);
    const Array2<double> by_blas = sandwich_vcv(c.G, c.W, c.Omega, ProductRoad::kBlas);
    for (int a = 1; a <= 2; ++a)
      for (int b = 1; b <= 2; ++b) {
        // The tiny addend keeps the relative difference from becoming 0 / 0 when an entry is
        // exactly 0.
        const double scale = std::abs(by_loops(a, b)) + 1e-300;
        EXPECT_LE(std::abs(by_blas(a, b) - by_loops(a, b)) / scale, 1e-12) << a << b;
        // Compared for exact equality, because the default call should run the very same
        // arithmetic as the forced road: loops at 200, BLAS at 201.
        EXPECT_EQ(by_road(a, b), m >= 201 ? by_blas(a, b) : by_loops(a, b));
      }
  }
}

}  // namespace
