#pragma once
// The per-out-turn rules of the chance stages, over the few values each one
// reads, so that they can be checked by hand.

#include "core/job.h"
#include "decisions/expectations/disc_exp.h"

// The probabilities of carer status and of none at the next age.
struct CarerShares {
  double carer = 0.0;
  double not_carer = 1.0;
};

// 1 / (1 + exp(-z)) and its complement, each by its own stable formula.
CarerShares logistic_shares(double z);

struct CarerRow {
  int next_age = 0;
  bool couple = false;
  int health_1 = 1, health_2 = 1;  // next health states of the adults
  double children_0_4 = 0.0, children_5_10 = 0.0, children_11_17 = 0.0;
  double disabled_child = 0.0;  // a child group of the cell is disabled
  double graduate = 0.0;
  double carer_now = 0.0;
};

// Coefficients and thresholds from HealthOptions 25, 28 and 46 to 58.
CarerShares carer_probability(const CarerRow& row, const JobOptions& options);

// The probability that a group's births are disabled, HealthOptions 29 per
// child born; no births, no disability.
double newborn_disability_probability(double births, const JobOptions& options);

// The next age's family column (adults) for a stage that reads it; a job
// whose family is not a state dimension there is refused.
int family_column_for_stage(const DiscExpFrame& f, const char* stage);
