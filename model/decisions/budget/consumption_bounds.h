#pragma once
// The interval of weekly consumption a candidate decision allows, from its
// expectation points. The lower bound is a fixed small amount; the upper bound
// is the largest consumption that every probable point can finance after its
// committed costs and an indirect tax whose rate rises with spending, without
// the unit's wealth falling below the next period's floor. Plain inputs: the
// decision evaluation maps its point blocks onto them. Safe on parallel threads.

#include <cstdint>
#include <span>

inline constexpr double kConsumptionLowerBound = 0.001;
inline constexpr std::int32_t kConsumptionFeasible = 0;
inline constexpr std::int32_t kConsumptionInfeasible = 1;

// Deflator of spending for the indirect-tax rate: 1 / (1 + growth)^years,
// growth being IndirectTaxParameters element 2 and years the years since the
// model base year.
double spending_deflator(double growth, int years_since_base_year);

// One expectation point's budget: resources R (including the wealth it
// carries, less the floor where one applies), committed costs q, and the
// indirect-tax rate r(s) = k0 + k2 d s on spending s, capped at its value at
// spending 600000 / 52.
struct PointBudget {
  double resources = 0.0;
  double committed_costs = 0.0;
  double tax_intercept = 0.0;  // k0
  double tax_slope = 0.0;      // k2
};

struct AffordableConsumption {
  double consumption = 0.0;  // x with (x + q)(1 + r(x + q)) = R
  bool affordable = true;    // false: no spending at all solves the identity
};

// The consumption x that exhausts the point's resources. A negative capped
// rate stops the run with the indirect-tax message. When the budget identity
// has no real solution (it needs k2 > 0 and resources below zero: every
// spending costs more than the unit has) nothing is affordable.
AffordableConsumption affordable_consumption(const PointBudget& point, double deflator);

// The expectation points of a decision, element j of each span for point j.
struct ConsumptionBoundsInputs {
  std::span<const double> probability;
  std::span<const double> resources;
  std::span<const double> committed_costs;
  std::span<const double> tax_intercept;
  std::span<const double> tax_slope;
  std::span<const double> wealth;  // liquid wealth before consumption
  double deflator = 1.0;
  double wealth_floor = 0.0;  // of the next period (AgeSchedules column 11)
  bool last_age = false;      // age >= whole(ModelOptions element 7)
};

struct ConsumptionBounds {
  double lower = kConsumptionLowerBound;
  double upper = 0.0;
  std::int32_t status = kConsumptionFeasible;
};

// Before the last age the upper bound is the smallest affordable consumption
// over the points with probability above 1e-9, each financing from a + y - F;
// at the last age point 1 alone, without floor or probability test. When no
// point counts, upper keeps upper_on_entry. Status 1 when the upper bound is
// below the lower one, or when a counted point can afford nothing (upper is
// then minus infinity).
ConsumptionBounds consumption_bounds(const ConsumptionBoundsInputs& points, double upper_on_entry);
