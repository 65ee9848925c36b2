#pragma once
// Uprating of the store's money values between the prices of two years, and
// conversion of its stocks between the weekly units of a simulation and their
// full value.

#include "core/job.h"
#include "population/store_services.h"

// What the uprating reads from the parameter derivation and the state grid.
struct UpratingInputs {
  // Price index by calendar year: element y - first_series_year + 1.
  const Vec1<double>* price_index = nullptr;
  int first_series_year = 0;
  // How the state contributory pension enters the bounds of the pension funds
  // (0 to 4), and its factors by age index (rows) and pension-age rule (7).
  int cp2_offset_mode = 0;
  const Array2<double>* cp2_age_factors = nullptr;
  // Factor of the pension contributions where the other stocks use 52.
  double contribution_scale_factor = 52;
  // Direction 1 only: the state-grid bounds of an age, and the cohort's
  // pension-age rule (the job's own age-and-pension-age utility when empty).
  StateBoundsQuery state_bounds;
  CohortPensionAgeQuery cohort_ages;
};

// Multiplies the money arrays by price_index(target) / price_index(source)
// (skipped within 1e-5 of 1). Direction -1 then multiplies the stocks by their
// unit factor; direction 1 divides them and brings each row's state in its
// entry year inside the state-grid bounds of its age; other values do neither.
void SIMPOP_ADJ(Job& job, const UpratingInputs& inputs, int source_year, int target_year,
                int direction);
