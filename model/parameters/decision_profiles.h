#pragma once
// The cohort views of the decision side: for each birth cohort, the values it
// meets as it ages (age a in calendar year birth year + a) of the
// simulation-side age-by-year tables.

#include "core/job.h"
#include "parameters/derivation_frame.h"

// Birth year of cohort c (1-based) of the life-cycle solution.
int cohort_birth_year(const OptionRecord& simulation_frame, int cohort);

void derive_decision_profiles(const Job& job, const DerivationFrame& frame,
                              DerivedParameters& derived);
