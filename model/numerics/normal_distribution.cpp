#include "numerics/normal_distribution.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/fatal.h"
#include "numerics/bracketed_zero.h"

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kTwoOverSqrtPi = 1.1283791670955126;

// Rational approximation 26.2.22 of Abramowitz and Stegun: the upper-tail
// quantile for a tail probability q with t = sqrt(-2 ln q).
double as_26_2_22(double t) {
  return t - (2.30753 + 0.27061 * t) / (1.0 + t * (0.99229 + 0.04481 * t));
}

// Root of p - Phi(z) on [-6, 6] from the trial point v; the end with the
// smaller |g| when the root lies outside.
double bracketed_normal_quantile(double p, double v) {
  auto g = [p](double z) { return p - 0.5 * std::erfc(-z / kSqrt2); };
  const double g_low = p - 0.5 * std::erfc(4.242640687119285);
  const double g_high = p - 0.5 * std::erfc(-4.242640687119285);
  if (g_low * g_high > 0.0) return std::fabs(g_high) < std::fabs(g_low) ? 6.0 : -6.0;
  return bracketed_zero(g, -6.0, g_low, 6.0, g_high, v + 6.0, 2e-7).root;
}

}  // namespace

double compute_normal_cdf(double x, double mean, double sd) {
  return 0.5 * std::erfc(-((x - mean) / sd) / kSqrt2);
}

double INV_CUM_NORM(double p, double mean, double sd) {
  // Written as a negated test so that a probability that is not a number stops too.
  if (!(p >= 0.0 && p <= 1.0))
    fatal_stop({"problem in evaluation of probability",
                "for inverting cumulative normal distribution"});
  if (std::fabs(p - 0.5) <= 1e-9) return mean;
  // The quantile of 0 or 1 is infinite; the iteration below would give NaN.
  if (p == 0.0) return mean - sd * std::numeric_limits<double>::infinity();
  if (p == 1.0) return mean + sd * std::numeric_limits<double>::infinity();

  const bool lower = 2.0 * p < 1.0;
  const double pp = lower ? 2.0 * p : 2.0 - 2.0 * p;  // twice the smaller tail
  // u >= 0 with erfc(u) = pp, from the start value by Halley steps on erfc
  // (the correction err / (2/sqrt(pi) exp(-u^2) - u err)).
  const double t = std::sqrt(-2.0 * std::log(pp / 2.0));
  double u = -0.70711 * ((2.30753 + 0.27061 * t) / (1.0 + t * (0.99229 + 0.04481 * t)) - t);
  int k = 1;
  double measure;
  do {
    const double e = std::erfc(u);
    if (u < 0.0) {
      const double tail = std::min(p, 1.0 - p);
      return mean + sd * bracketed_normal_quantile(p, as_26_2_22(std::sqrt(-2.0 * std::log(tail))));
    }
    const double err = e - pp;
    const double correction = err / (kTwoOverSqrtPi * std::exp(-u * u) - u * err);
    if (k < 300) {
      ++k;
      measure = std::fabs(err);
    } else {
      measure = 0.0;
    }
    u += correction;
  } while (measure > 1e-9);
  return mean + sd * kSqrt2 * (lower ? -u : u);
}

void ZERO_INVNORM(double p, double mean, double sd, double& value, std::int32_t start_flag) {
  const double v = start_flag != 0 ? value : 0.0;
  value = mean + sd * bracketed_normal_quantile(p, v);
}
