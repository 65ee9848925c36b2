#pragma once
// The labour-market state of a benefit unit: self-employment (`semp`), public
// sector (`pubsec`) and the wage offers of the reference adult and the partner
// (`wage_offer`, `wage_offer2`), drawn each year from the previous year's
// state with one uniform draw per unit and age, rescaled after each decision.
// The probabilities come from a multinomial logit (TransitionOptions) or from
// the unemployment-rate tables. Main thread only.

#include <cstdint>

#include "core/job.h"

struct LabourProbabilities {
  double self_employed = 0.0;     // pi1
  double public_sector = 0.0;     // pi2, given an employee
  double no_offer = 0.0;          // pi3, given not self-employed
  double partner_no_offer = 0.0;  // pi4
};

struct LabourState {
  double semp = 0.0, pubsec = 0.0, wage_offer = 1.0, wage_offer2 = 1.0;
};

// pi1 exists only where `semp` is allocated (SelfEmploymentOptions 1 above
// 0.5) and pi2 only where `pubsec` is (EmploymentOptions 7 above 0.5), so an
// option of exactly 0.5 never draws an outcome that has no array.
LabourProbabilities compute_mlogit_probabilities(const Job& job, std::int32_t age,
                                                 std::int32_t calendar_year,
                                                 std::int32_t education_level, std::int32_t health1,
                                                 std::int32_t health2, const LabourState& previous);

// The sequential draw of the four indicators from the probabilities and the
// unit's uniform draw u; `adults` decides whether the partner's offer is drawn.
LabourState draw_sequential_labour_state(const Job& job, const LabourProbabilities& pi, double u,
                                         double adults);

// Draws the state of period + 1 of every reference adult of period + 1 and
// copies it to the partner's row.
void evaluate_labour_status(Job& job, std::int32_t period);

// The state of one unit at the next age and year (health states taken as 1).
LabourState draw_labour_status_from_mlogit(const Job& job, std::int32_t age,
                                           std::int32_t calendar_year, std::int32_t education_level,
                                           const LabourState& previous, double u, double adults);
