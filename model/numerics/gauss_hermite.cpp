#include "numerics/gauss_hermite.h"

#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/text.h"

// Roots of the Hermite polynomial H_n of the weight exp(-z^2) by Newton's
// method on the orthonormal recurrence, the largest first, with the starting
// guesses of Numerical Recipes (gauher); the other half by symmetry. The rule
// is then rescaled to the standard normal: nodes times sqrt(2), weights
// normalised to sum to one.
void compute_gauss_hermite_rule(std::int32_t n, Vec1<double>& nodes, Vec1<double>& weights) {
  if (n <= 0) return;
  if (nodes.size() < n || weights.size() < n)
    internal_error(format("a Gauss-Hermite rule of %d points asked into vectors of %lld and %lld",
                          n, static_cast<long long>(nodes.size()),
                          static_cast<long long>(weights.size())));
  constexpr double kPiToMinusQuarter = 0.7511255444649425;
  std::vector<double> roots(static_cast<std::size_t>(n) + 1);  // 1-based
  const std::int32_t m = (n + 1) / 2;
  double z = 0.0;
  for (std::int32_t i = 1; i <= m; ++i) {
    if (i == 1) {
      z = std::sqrt(2.0 * n + 1.0) - 1.85575 * std::pow(2.0 * n + 1.0, -0.16667);
    } else if (i == 2) {
      z -= 1.14 * std::pow(static_cast<double>(n), 0.426) / z;
    } else if (i == 3) {
      z = 1.86 * z - 0.86 * roots[1];
    } else if (i == 4) {
      z = 1.91 * z - 0.91 * roots[2];
    } else {
      z = 2.0 * z - roots[i - 2];
    }
    double pp = 0.0;
    bool converged = false;
    for (int step = 1; step <= 10 && !converged; ++step) {
      double p1 = kPiToMinusQuarter, p2 = 0.0;
      for (std::int32_t j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        p1 = z * std::sqrt(2.0 / j) * p2 - std::sqrt(static_cast<double>(j - 1) / j) * p3;
      }
      pp = std::sqrt(2.0 * n) * p2;
      const double previous = z;
      z = previous - p1 / pp;
      converged = std::fabs(z - previous) <= 1e-14;
    }
    if (!converged) fatal_stop({"Too many iterations in quadrature evaluation"});
    roots[i] = z;
    roots[n + 1 - i] = -z;
    weights(i) = 2.0 / (pp * pp);
    weights(n + 1 - i) = weights(i);
  }
  constexpr double kSqrt2 = 1.4142135623730951;
  double total = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    nodes(i) = roots[n + 1 - i] * kSqrt2;
    total += weights(i);
  }
  for (std::int32_t i = 1; i <= n; ++i) weights(i) /= total;
}
