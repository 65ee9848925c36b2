/*
 * Solves each expectation point's budget for the consumption that uses it up, then keeps the
 * smallest result as the decision's upper bound. The capped tax rate is tried first, and the
 * quadratic in consumption applies only when deflated spending at that rate stays at or below the
 * threshold. A point that can afford nothing yields minus infinity, which wins the minimum and
 * makes the status infeasible.
 */
#include "decisions/budget/consumption_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/fatal.h"

namespace {

// Spending above which the indirect-tax rate stops rising, and the threshold
// the deflated spending at the capped rate is compared with (11538 as such,
// not 600000 / 52 = 11538.46...).
constexpr double kRateCapSpending = 600000.0 / 52.0;
constexpr double kCappedSpendingThreshold = 11538.0;
constexpr double kLinearSlope = 1e-7;
constexpr double kCountedProbability = 1e-9;

}  // namespace

double spending_deflator(double growth, int years_since_base_year) {
  return 1.0 / std::pow(1.0 + growth, years_since_base_year);
}

AffordableConsumption affordable_consumption(const PointBudget& point, double deflator) {
  const double R = point.resources, q = point.committed_costs;
  const double k0 = point.tax_intercept, k2 = point.tax_slope, d = deflator;
  const double capped_rate = k0 + k2 * kRateCapSpending;
  if (capped_rate < 0.0)
    fatal_stop({"problem evaluating upper bound on VAT rate", "VAT parameters require some adjustment",
                "Please contact TOVEK for support"});
  // Total spending including committed costs, so q comes off only in the returned consumption.
  const double capped_spending = R / (1.0 + capped_rate);
  if (d * capped_spending > kCappedSpendingThreshold) return {capped_spending - q, true};

  // (x + q)(1 + k0 + k2 d (x + q)) = R, as a x^2 + b x + c = 0.
  const double slope = k2 * d;
  const double b = -(1.0 + k0 + 2.0 * slope * q);
  const double c = R - q - slope * q * q - k0 * q;
  // With almost no slope, dividing by 2a would be ill-conditioned, so the x^2 term is dropped and
  // the remaining linear equation solved.
  if (std::abs(slope) < kLinearSlope) return {c / (1.0 + k0 + 2.0 * slope * q), true};
  const double a = -slope;
  const double discriminant = b * b - 4.0 * a * c;
  if (discriminant < 0.0) return {-std::numeric_limits<double>::infinity(), false};
  // This root stays finite as the slope shrinks, approaching the linear solution. With R = 500, q
  // = 0, k0 = 0.1 and slope 1e-4, the discriminant is 1.41 and x about 437.2.
  return {-(b + std::sqrt(discriminant)) / (2.0 * a), true};
}

ConsumptionBounds consumption_bounds(const ConsumptionBoundsInputs& points, double upper_on_entry) {
  ConsumptionBounds bounds;
  bounds.upper = upper_on_entry;
  const std::size_t count = points.probability.size();
  for (const std::span<const double>& block : {points.resources, points.committed_costs,
                                               points.tax_intercept, points.tax_slope, points.wealth})
    if (block.size() < count)
      internal_error("consumption bounds given fewer point values than point probabilities");
  auto budget = [&points](std::size_t j, double floor) {
    return PointBudget{points.wealth[j] + points.resources[j] - floor, points.committed_costs[j],
                       points.tax_intercept[j], points.tax_slope[j]};
  };
  if (points.last_age) {
    if (count >= 1) bounds.upper = affordable_consumption(budget(0, 0.0), points.deflator).consumption;
  } else {
    // The first counted point replaces the entry value outright, so a scratch value passed in
    // cannot lower the minimum.
    bool first = true;
    for (std::size_t j = 0; j < count; ++j) {
      if (points.probability[j] <= kCountedProbability) continue;
      const double x = affordable_consumption(budget(j, points.wealth_floor), points.deflator).consumption;
      bounds.upper = first ? x : std::min(bounds.upper, x);
      first = false;
    }
  }
  // Written so that a bound that is not a number can never pass as feasible.
  bounds.status = bounds.upper >= kConsumptionLowerBound ? kConsumptionFeasible : kConsumptionInfeasible;
  return bounds;
}
