#pragma once
// Developer test routines of the numerical services, each on fixed data. No
// job calls them; they return what they compute so that it can be checked.

#include <cstdint>

#include "core/arrays.h"
#include "core/console.h"
#include "experiments/developer_tests/secondary_uniform.h"

// The 5 x 5 correlation matrix of the inversion test.
Array2<double> inversion_test_matrix();

// The inverse normal at i/1000, i = 1..999 (mean 0, sd 0.22645633169509),
// then the LU inversion of the correlation matrix with the workspace query.
struct MatrixInversionTest {
  Array2<double> inverse;          // 5 x 5
  std::int32_t factor_status = 0;  // dgetrf
  std::int32_t invert_status = 0;  // dgetri
  Vec1<double> quantiles;          // the 999 inverse normals
};
MatrixInversionTest run_matrix_inversion_test();

// The inverse normal of Phi(0.6): 0.6 back.
double run_normal_inverse_test();

// The 21-point Gauss-Hermite rule.
struct GaussHermiteTest {
  Vec1<double> nodes;
  Vec1<double> weights;
};
GaussHermiteTest run_gauss_hermite_test();

// Rosenbrock's function of two variables minimised from (-1.5, 2.5) inside
// [-2, 2] x [-1, 3] by the direction-set search (routine 1).
struct OptimiserTest {
  Vec1<double> point;
  double minimum = 0.0;
  std::int32_t status = 0;
};
OptimiserTest run_optimiser_test(Console& console);

// The fixed vector of the ranking test (22 values).
Vec1<double> ranking_test_vector();

// A random vector (22 draws of 100 (u - 0.5) from the secondary generator,
// seeded with the current time in seconds) ranked through the sort and rank
// vectors, and the fixed vector ranked with rank_real_vector.
struct RankingTest {
  Vec1<double> random_values;
  Vec1<std::int32_t> random_ranking;
  Vec1<std::int32_t> fixed_ranking;
};
RankingTest run_ranking_test(SecondaryUniform& secondary);
