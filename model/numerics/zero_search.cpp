/*
 * Finds where one of two parameterised functions crosses zero. Both entry points bind the
 * identifier and the first three real parameters into a ZeroFunction. FN_ZERO evaluates it once;
 * ZERO_SEARCH settles an unchanged sign or an already narrow bracket itself and hands the rest to
 * bracketed_zero.
 */
#include "numerics/zero_search.h"

#include <cmath>

#include "core/fatal.h"
#include "core/text.h"
#include "numerics/bracketed_zero.h"
#include "numerics/normal_distribution.h"

namespace {

struct ZeroFunction {
  std::int32_t id;
  double p1, p2, p3;

  double operator()(double x) const {
    switch (id) {
      case kZeroNormalQuantile:
        return p2 - compute_normal_cdf(x, p1, p3);
      case kZeroLogAxisShift:
        return std::log(x) * (p2 - p3) -
               ((p2 - 1.0) * std::log(x + p1) - (p3 - 1.0) * std::log(x + 2.0 * p1));
      default:
        fatal_stop({"function id for evaluation of zero not recognised"});
    }
  }
};

ZeroFunction zero_function(std::int32_t id, std::int32_t real_param_count,
                           std::span<const double> real_params) {
  // Both the stated count and the span length must reach 3, because three elements are read
  // whichever function is chosen.
  if (real_param_count < 3 || real_params.size() < 3)
    internal_error(format("zero search given %d real parameters (%zu held), needs 3",
                          real_param_count, real_params.size()));
  return {id, real_params[0], real_params[1], real_params[2]};
}

}  // namespace

void FN_ZERO(double x, double& fx, std::int32_t id, std::int32_t /*int_param_count*/,
             std::span<const std::int32_t> /*int_params*/, std::int32_t real_param_count,
             std::span<const double> real_params) {
  fx = zero_function(id, real_param_count, real_params)(x);
}

void ZERO_SEARCH(double x0, double x1, double& root, std::int32_t id, double f0, double f1,
                 std::int32_t values_given, std::int32_t /*int_param_count*/,
                 std::span<const std::int32_t> /*int_params*/, std::int32_t real_param_count,
                 std::span<const double> real_params, double tol, std::int32_t& status) {
  const ZeroFunction f = zero_function(id, real_param_count, real_params);
  const double b = x0, c = x1;
  const double fb = values_given != 0 ? f0 : f(x0);
  const double fc = values_given != 0 ? f1 : f(x1);
  // An end value of exactly 0 makes the product 0, so it goes on to the search.
  if (fb * fc > 0.0) {
    status = kZeroNoSignChange;
    // On a tie in |F| the root is x0.
    root = std::fabs(fb) > std::fabs(fc) ? c : b;
    return;
  }
  const double t2 = 2.0 * tol;
  const double m = 0.5 * (b + c);
  const double h = m - b;
  const double t = std::fabs(b) * t2;
  // The tolerance scales with |x0|. For the bracket 1 to 1 + 1e-9 and tol 1e-7, t is 2e-7 and the
  // half-width 5e-10, so the midpoint is the root; the full width, 1e-9, is also within t, hence
  // converged.
  if (std::fabs(h) <= t) {
    root = m;
    status = std::fabs(c - b) > t ? kZeroWideBracket : kZeroConverged;
    return;
  }
  const BracketedZero result = bracketed_zero(f, b, fb, c, fc, h, t2);
  root = result.root;
  status = result.wide_bracket ? kZeroWideBracket : kZeroConverged;
}
