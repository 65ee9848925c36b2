/*
 * Tests the inversion by multiplying each matrix with its computed inverse, by one exact 1 x 1
 * case, and by matrices that must stop the run with a given message.
 */
#include "numerics/invert_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/fatal.h"

namespace {

// Largest absolute entry of a * inverse - I, so a single bad element shows however large the
// matrix is.
double identity_error(const Array2<double>& a, const Array2<double>& inverse, int n) {
  double worst = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) sum += a(i, k) * inverse(k, j);
      worst = std::max(worst, std::fabs(sum - (i == j ? 1.0 : 0.0)));
    }
  return worst;
}

TEST(InvertMatrix, ProductWithTheInverseIsTheIdentity) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const struct {
    const char* name;
    int n;
    int kind;  // 0 random, 1 Hilbert (moderately ill-conditioned), 2 diagonally dominant
    double tolerance;
  } cases[] = {
      {"random 5", 5, 0, 1e-12},  {"random 60", 60, 0, 1e-10},
      {"dominant 40", 40, 2, 1e-13}, {"Hilbert 6", 6, 1, 1e-8},
      {"Hilbert 8", 8, 1, 1e-5},
  };
  for (const auto& c : cases) {
    Array2<double> w(c.n, c.n), inverse;
    // One generator runs through the cases, so reordering them changes the random matrices; the
    // Hilbert ones draw nothing. In the dominant case of order 40 a diagonal entry is at least 39,
    // as much as the other 39 entries of its row can add up to.
    for (int i = 1; i <= c.n; ++i)
      for (int j = 1; j <= c.n; ++j)
        w(i, j) = c.kind == 1 ? 1.0 / (i + j - 1) : u(rng) + (c.kind == 2 && i == j ? c.n : 0.0);
    const Array2<double> original = w;
    // Starts at a value other than 0, so that the check below shows the call has set it.
    std::int32_t info = -1;
    invert_matrix_w(c.n, w, inverse, info);
    EXPECT_EQ(info, 0) << c.name;
    EXPECT_EQ(w.storage(), original.storage()) << c.name;
    EXPECT_LT(identity_error(w, inverse, c.n), c.tolerance) << c.name;
  }
}

TEST(InvertMatrix, OrderOne) {
  Array2<double> w(1, 1), inverse;
  w(1, 1) = 4.0;
  std::int32_t info = -1;
  invert_matrix_w(1, w, inverse, info);
  EXPECT_EQ(inverse(1, 1), 0.25);
}

TEST(InvertMatrix, SingularOrNonFiniteMatricesStop) {
  // Columns 1 and 2 are equal, so the matrix is singular and elimination runs out of pivots at the
  // factorisation stage.
  Array2<double> equal_columns(3, 3);
  for (int i = 1; i <= 3; ++i) {
    equal_columns(i, 1) = equal_columns(i, 2) = i;
    equal_columns(i, 3) = i * i;
  }
  // A NaN pivot does not compare equal to zero, so the factorisation can let this matrix through;
  // the stop is expected later, with the other message.
  Array2<double> with_nan(2, 2);
  with_nan(1, 1) = 1.0;
  with_nan(2, 2) = std::nan("");
  const struct {
    const Array2<double>* w;
    const char* message;
  } cases[] = {{&equal_columns, "Unable to factorise matrix W"},
               {&with_nan, "Unable to invert matrix W"}};
  for (const auto& c : cases) {
    Array2<double> inverse;
    std::int32_t info = 0;
    try {
      invert_matrix_w(static_cast<std::int32_t>(c.w->extent(1)), *c.w, inverse, info);
      ADD_FAILURE() << "no stop for " << c.message;
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.lines(), std::vector<std::string>{c.message});
    }
  }
}

}  // namespace
