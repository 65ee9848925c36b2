#pragma once
// The carer flag of a benefit unit (`carer` by row and year, and the carer
// record of the innovations by row and age index), drawn from logistic models
// whose coefficients are HealthOptions 31-42 (a person entering the
// cross-section) and 46-58 (the yearly transition). A unit can care only when
// an adult's health state is at most HealthOptions 25. Each draw consumes the
// event draw (innovation array 11) of the row and age and leaves its rescaled
// remainder there. Main thread only.

#include <cstdint>

#include "core/job.h"

// The flag of one person at the period of entry to the cross-section.
void initialise_carer_status_for_person(Job& job, std::int32_t row, std::int32_t period);

// The flags of period + 1 of every reference adult of period + 1, copied to
// the partner.
void simulate_carer_status(Job& job, std::int32_t period);

// For a population built from starting data, the flags of the years before the
// reference year, backward, each drawn from its posterior given the flag of the
// following year; then, unless `skip` is nonzero, the forward transitions from
// the column of `records_complete_year` to the year before the last.
void initialise_carers(Job& job, std::int32_t skip, int records_complete_year);

// Probability of being a carer unit, 1 / (1 + exp(-x)).
double carer_logistic(double x);
