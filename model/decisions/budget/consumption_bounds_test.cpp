#include "decisions/budget/consumption_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/fatal_lines.h"

namespace {

// The spending identity the bound solves: (x + q)(1 + r(x + q)) with the rate
// r(s) = k0 + k2 d s below the cap, and the capped rate above it.
double spending_cost(const PointBudget& p, double deflator, double x, bool capped) {
  const double s = x + p.committed_costs;
  const double rate = capped ? p.tax_intercept + p.tax_slope * 600000.0 / 52.0
                             : p.tax_intercept + p.tax_slope * deflator * s;
  return s * (1.0 + rate);
}

TEST(ConsumptionBounds, TheBoundSpendsExactlyThePointsResources) {
  struct Case {
    const char* name;
    PointBudget point;
    double deflator;
    bool capped;
    double tolerance;  // relative to the resources
  };
  const Case cases[] = {
      {"quadratic", {500.0, 50.0, 0.1, 1e-4}, 1.0, false, 1e-13},
      {"quadratic, deflated", {800.0, 120.0, 0.05, 2e-4}, 0.8, false, 1e-13},
      {"quadratic, negative intercept", {300.0, 0.0, -0.05, 5e-5}, 1.0, false, 1e-13},
      {"quadratic, resources below costs", {40.0, 60.0, 0.1, 1e-4}, 1.0, false, 1e-12},
      {"quadratic, small negative resources", {-1.0, 0.0, 0.1, 1e-4}, 1.0, false, 1e-12},
      {"capped rate", {20000.0, 100.0, 0.1, 1e-5}, 1.0, true, 1e-15},
      {"no slope", {500.0, 50.0, 0.2, 0.0}, 1.0, false, 1e-15},
      // Below 1e-7 the slope term enters to first order only.
      {"tiny slope", {500.0, 50.0, 0.2, 5e-8}, 1.0, false, 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AffordableConsumption x = affordable_consumption(c.point, c.deflator);
    ASSERT_TRUE(x.affordable);
    EXPECT_NEAR(spending_cost(c.point, c.deflator, x.consumption, c.capped), c.point.resources,
                c.tolerance * std::abs(c.point.resources));
  }
  // No slope: R / (1 + k0) - q at any spending.
  EXPECT_DOUBLE_EQ(affordable_consumption({500.0, 50.0, 0.2, 0.0}, 1.0).consumption,
                   500.0 / 1.2 - 50.0);
}

TEST(ConsumptionBounds, DeflatedSpendingExactlyAtTheThresholdUsesTheQuadratic) {
  const PointBudget point{13000.0, 10.0, 0.05, 1e-5};
  const double capped_rate = 0.05 + 1e-5 * 600000.0 / 52.0;
  const double capped_spending = 13000.0 / (1.0 + capped_rate);
  double deflator = 11538.0 / capped_spending;
  while (deflator * capped_spending > 11538.0) deflator = std::nextafter(deflator, 0.0);
  while (deflator * capped_spending < 11538.0) deflator = std::nextafter(deflator, 2.0);
  ASSERT_EQ(deflator * capped_spending, 11538.0);
  const double at = affordable_consumption(point, deflator).consumption;
  EXPECT_NEAR(spending_cost(point, deflator, at, false), 13000.0, 1e-8);
  // The two formulas nearly meet here (11538 against 600000 / 52), but not quite.
  EXPECT_GT(std::abs(at - (capped_spending - 10.0)), 0.01);
  // Just above the threshold: the capped formula.
  double above_deflator = deflator;
  while (above_deflator * capped_spending <= 11538.0)
    above_deflator = std::nextafter(above_deflator, 2.0);
  const double above = affordable_consumption(point, above_deflator).consumption;
  EXPECT_DOUBLE_EQ(above, capped_spending - 10.0);
}

TEST(ConsumptionBounds, NoRealSpendingSolvesTheIdentityWhenResourcesAreTooNegative) {
  // k2 > 0 and resources so far below zero that the discriminant is negative:
  // every spending costs more than the unit has.
  const PointBudget point{-5000.0, 0.0, 0.1, 1e-4};
  const AffordableConsumption x = affordable_consumption(point, 1.0);
  EXPECT_FALSE(x.affordable);
  EXPECT_FALSE(std::isnan(x.consumption));
  EXPECT_LT(x.consumption, kConsumptionLowerBound);

  // Such a point makes the decision infeasible, whatever the other points allow.
  const std::vector<double> probability{0.5, 0.5}, resources{400.0, -5000.0}, costs{0.0, 0.0},
      intercept{0.1, 0.1}, slope{1e-4, 1e-4}, wealth{0.0, 0.0};
  const ConsumptionBounds bounds = consumption_bounds(
      {probability, resources, costs, intercept, slope, wealth, 1.0, 0.0, false}, 0.0);
  EXPECT_EQ(bounds.status, kConsumptionInfeasible);
  EXPECT_FALSE(std::isnan(bounds.upper));
  EXPECT_EQ(bounds.lower, kConsumptionLowerBound);
}

struct PointTable {
  std::vector<double> probability, resources, costs, intercept, slope, wealth;
  ConsumptionBoundsInputs inputs(double floor, bool last_age) const {
    return {probability, resources, costs, intercept, slope, wealth, 1.0, floor, last_age};
  }
};

TEST(ConsumptionBounds, TheUpperBoundIsTheSmallestOverTheCountedPoints) {
  // No slopes: each point affords (a + y - F) / (1 + k0) - q.
  const PointTable table{{0.5, 1e-9, 0.3, 2e-9},
                         {200.0, 10.0, 150.0, 20.0},
                         {20.0, 0.0, 10.0, 0.0},
                         {0.25, 0.25, 0.25, 0.25},
                         {0.0, 0.0, 0.0, 0.0},
                         {50.0, 0.0, 40.0, 0.0}};
  struct Case {
    const char* name;
    double floor;
    bool last_age;
    double upper;
  };
  const Case cases[] = {
      // Point 2 (probability exactly 1e-9) does not count, point 4 (2e-9) does
      // and limits the decision.
      {"before the last age", 0.0, false, 20.0 / 1.25},
      {"with a wealth floor", 5.0, false, 15.0 / 1.25},
      // At the last age: point 1 alone, no floor.
      {"last age", 5.0, true, 250.0 / 1.25 - 20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConsumptionBounds bounds = consumption_bounds(table.inputs(c.floor, c.last_age), -7.0);
    EXPECT_DOUBLE_EQ(bounds.upper, c.upper);
    EXPECT_EQ(bounds.lower, 0.001);
    EXPECT_EQ(bounds.status, kConsumptionFeasible);
  }
}

TEST(ConsumptionBounds, StatusAndTheUpperBoundOnEntry) {
  // Resources below the committed costs: infeasible.
  const PointTable poor{{1.0}, {10.0}, {20.0}, {0.0}, {0.0}, {0.0}};
  EXPECT_EQ(consumption_bounds(poor.inputs(0.0, false), 0.0).status, kConsumptionInfeasible);
  // Exactly the lower bound is feasible.
  const PointTable just{{1.0}, {0.001}, {0.0}, {0.0}, {0.0}, {0.0}};
  EXPECT_EQ(consumption_bounds(just.inputs(0.0, false), 0.0).status, kConsumptionFeasible);
  // No point counts: the upper bound keeps its value on entry.
  const PointTable improbable{{1e-9}, {100.0}, {0.0}, {0.0}, {0.0}, {0.0}};
  const ConsumptionBounds kept = consumption_bounds(improbable.inputs(0.0, false), 42.0);
  EXPECT_EQ(kept.upper, 42.0);
  EXPECT_EQ(kept.status, kConsumptionFeasible);
  const PointTable none{};
  EXPECT_EQ(consumption_bounds(none.inputs(0.0, false), 0.0).status, kConsumptionInfeasible);
}

TEST(ConsumptionBounds, ANegativeCappedRateStopsTheRun) {
  std::string prompt;
  const auto lines =
      fatal_lines([] { affordable_consumption({100.0, 0.0, 0.01, -1e-5}, 1.0); }, &prompt);
  EXPECT_EQ(lines, (std::vector<std::string>{"problem evaluating upper bound on VAT rate",
                                             "VAT parameters require some adjustment",
                                             "Please contact TOVEK for support"}));
  EXPECT_EQ(prompt, "press enter to exit");
}

TEST(ConsumptionBounds, DeflatorOfSpending) {
  EXPECT_DOUBLE_EQ(spending_deflator(0.02, 0), 1.0);
  EXPECT_DOUBLE_EQ(spending_deflator(0.02, 3), 1.0 / (1.02 * 1.02 * 1.02));
}

}  // namespace
