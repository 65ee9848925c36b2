#pragma once
// Wage rate, weekly earnings, labour income and leisure of a benefit unit in
// one year column, from the human capital of its reference row and the
// employment codes of its adults. The wage rate is human capital times the
// retirement and age-year penalty, the education wage level, the non-graduate
// level factor and the health factors of both adults (and, with the estimated
// wage equation, a log-wage index of its own). An adult whose hourly wage falls
// below the minimum, or who earns under 5 a week, is taken out of work.
// Writes only row r at column c (labinc, leis, emp1, emp2): safe on parallel
// threads for different units.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"
#include "events/step_records.h"

struct UnitEarningsCase {
  std::int32_t row = 0;
  std::int32_t period = 0;  // the simulation's period counter (age index)
  std::int32_t column = 0;
  std::int32_t age = 0;
  std::int32_t calendar_year = 0;
  std::int32_t state_pension_age = 0;
  std::int32_t education_level = 1;
  double training = 0.0;  // 1 = in training this period
};

struct UnitEarnings {
  double earnings1 = 0.0;
  double wage_rate = 0.0;
  double earnings2 = 0.0;
  double hours_ratio = 0.0;
};

// `bounds` is the StateBoundsRecord of the simulated age (elements 3 and 14,
// the bounds of the individual wage effect, are read).
UnitEarnings compute_earnings_and_leisure(Job& job, const UnitEarningsCase& c,
                                          const StateBoundsRecord& bounds);
