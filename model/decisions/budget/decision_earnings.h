#pragma once
// Hourly wage rates of the estimated wage model. The solution's decision
// evaluation calls it for the adults of a grid point, and the population
// simulation is to call the same function for a simulated unit, so that the
// solved rules and the simulated earnings rest on one formula.

#include "core/arrays.h"
#include "core/job.h"

struct EstimatedWageInputs {
  int age = 0;
  int period = 1;  // age index, the row of the profile tables
  int cohort = 0;  // birth-cohort index (0: the first cohort's column)
  int education_type = 1;
  double adults = 1.0;
  bool training = false;      // in training (within 0.01 of 1)
  double wage_state = 0.0;    // x1, the persistent component
  double second_share = 0.5;  // p2, a probability
  double effect_share = 0.5;  // p3, a probability
  double wage_factor = 1.0;   // F = (1 - f4) f6 f8 f9
};

struct EstimatedWageRates {
  double rate1 = 0.0;
  double rate2 = 0.0;  // 0 for a single adult
};

// WageEquationParameters W: wage rate 1 = clamp(exp(c + g + z3 + x1 + z2)) x F
// with the training constant when training; for a couple wage rate 2 =
// exp(ln(clamp(w_n) F) + d + z2 sqrt(W35) / sqrt(W20)) F, the factor F
// entering twice by design. A zero variance W20 of the second component means
// that component has no shock: its term is 0, not 0/0.
// `age_profile` (W24 > 0.5) and `partner_differential` are (period, cohort)
// tables; a table that is needed and missing stops the run.
EstimatedWageRates estimated_model_wage_rates(const Job& job, const EstimatedWageInputs& in,
                                              const Array2<double>* age_profile,
                                              const Array2<double>* partner_differential);
