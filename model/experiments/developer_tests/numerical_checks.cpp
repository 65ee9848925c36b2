/*
 * Runs the numerical services on small problems set up here: matrix inversion through LAPACK,
 * normal quantiles, a Gauss-Hermite rule, a bounded minimisation and two rankings. The routines do
 * not depend on one another, and status codes are handed back without being judged. The ranking
 * routine re-seeds and advances the generator it is given.
 */
#include "experiments/developer_tests/numerical_checks.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/option_record.h"
#include "decisions/optimiser/fn_minimise.h"
#include "numerics/gauss_hermite.h"
#include "numerics/normal_distribution.h"
#include "numerics/ranking.h"

extern "C" {
// LAPACK follows Fortran conventions: every argument goes by address and matrices are stored
// column after column.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
}

namespace {

constexpr int kOrder = 5;
constexpr double kQuantileSd = 0.22645633169509;
constexpr int kRankingLength = 22;

}  // namespace

Array2<double> inversion_test_matrix() {
  // The matrix is symmetric, so storing it by rows or by columns gives LAPACK the same input.
  const double rows[kOrder][kOrder] = {{1, 0.3, 0.2, 0.1, 0},
                                       {0.3, 1, 0.4, 0.35, 0.155},
                                       {0.2, 0.4, 1, 0.05, 0},
                                       {0.1, 0.35, 0.05, 1, 0.5},
                                       {0, 0.155, 0, 0.5, 1}};
  Array2<double> m(kOrder, kOrder);
  for (int i = 1; i <= kOrder; ++i)
    for (int j = 1; j <= kOrder; ++j) m(i, j) = rows[i - 1][j - 1];
  return m;
}

MatrixInversionTest run_matrix_inversion_test() {
  MatrixInversionTest result;
  result.quantiles.resize(999);
  // Dividing by 1000.0 avoids integer division and keeps the probability between 0.001 and 0.999,
  // where the quantile is finite.
  for (int i = 1; i <= 999; ++i) result.quantiles(i) = INV_CUM_NORM(i / 1000.0, 0.0, kQuantileSd);

  // This copy is overwritten twice, first by the LU factors and then by the inverse.
  result.inverse = inversion_test_matrix();
  const int n = kOrder, lda = kOrder;
  std::vector<int> pivots(kOrder);
  int info = 0;
  dgetrf_(&n, &n, result.inverse.data(), &lda, pivots.data(), &info);
  // Saved at once, because the dgetri calls below reuse info.
  result.factor_status = info;
  double optimal = 0.0;
  const int query = -1;
  // A work length of -1 only asks for the best workspace size, returned in optimal; the factors
  // stay as they are for the real call.
  dgetri_(&n, result.inverse.data(), &lda, pivots.data(), &optimal, &query, &info);
  const int length = std::max(1, static_cast<int>(optimal));
  std::vector<double> work(static_cast<std::size_t>(length));
  dgetri_(&n, result.inverse.data(), &lda, pivots.data(), work.data(), &length, &info);
  result.invert_status = info;
  return result;
}

double run_normal_inverse_test() {
  const double p = compute_normal_cdf(0.6, 0.0, 1.0);
  return INV_CUM_NORM(p, 0.0, 1.0);
}

GaussHermiteTest run_gauss_hermite_test() {
  constexpr int kPoints = 21;
  GaussHermiteTest result;
  result.nodes.resize(kPoints);
  result.weights.resize(kPoints);
  compute_gauss_hermite_rule(kPoints, result.nodes, result.weights);
  return result;
}

OptimiserTest run_optimiser_test(Console& console) {
  constexpr std::int32_t n = 2;
  Vec1<double> lower(n), upper(n);
  lower(1) = -2, lower(2) = -1;
  upper(1) = 2, upper(2) = 3;
  OptimiserTest result;
  // The point carries the start in and the solution out; the function's minimum at (1, 1) lies
  // inside the bounds.
  result.point.resize(n);
  result.point(1) = -1.5, result.point(2) = 2.5;
  // The routine comes from the override; the option records are not read.
  const OptionRecord solver("SolverOptions", 10), estimation("EstimationOptions", 200);
  const OptimiserSettings settings{solver, estimation, console};
  const Objective rosenbrock{kObjectiveRosenbrock, {}, {}};
  FN_MINIMISE(n, lower, upper, result.point, result.minimum, kRoutineLineOrDirectionSet, rosenbrock,
              settings, result.status);
  return result;
}

Vec1<double> ranking_test_vector() {
  const double values[kRankingLength] = {5, 7,  1,  9,  6,  1,  3,  87, 8, 2, 3,
                                         6, 21, 23, 16, 18, 21, 11, 10, 8, 6, 11};
  Vec1<double> v(kRankingLength);
  for (int i = 1; i <= kRankingLength; ++i) v(i) = values[i - 1];
  return v;
}

RankingTest run_ranking_test(SecondaryUniform& secondary) {
  RankingTest result;
  // The clock as seed makes the random vector differ from run to run, so a check has to work from
  // the returned values.
  secondary.seed(static_cast<std::uint32_t>(std::time(nullptr)));
  Vec1<double> local(kRankingLength);
  // A draw of 0 gives -50 and 0.75 gives 25; 50 itself is not reached.
  for (int i = 1; i <= kRankingLength; ++i) local(i) = 100.0 * (secondary.next() - 0.5);

  SortRankVectors vectors;
  vectors.sort_vector = local;
  vectors.rank_vector.resize(kRankingLength);
  // Kept here because local is refilled with the fixed vector next.
  result.random_values = local;
  local = ranking_test_vector();

  result.fixed_ranking.resize(kRankingLength);
  // A ranking lists positions, not values: its first entry is 3, where the smallest value, 1,
  // first stands.
  rank_real_vector(local, result.fixed_ranking);
  rank_sort_vector(vectors, kRankingLength);
  result.random_ranking = vectors.rank_vector;
  return result;
}
