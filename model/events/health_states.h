#pragma once
// A person's health-state history (innovation array 22, by age index) over the
// years held, copied into `hlthstate` where health matters at the age.
//
// Backward pass, only for a population built from starting data
// (fresh_population_flag 1): from the year before the reference year back to
// the first, each year's state is drawn from the known state h' of the next
// year by Bayes' rule, weights M[i, h', k, first year] x P[i, k] over k. Forward
// pass: from the column of `records_complete_year` on, each next year's state
// is drawn from the current state h over M[i, k, h] interpolated between the
// two calendar years of the transition tables, times the state factor of k.
// With HealthOptions 43 the state is copied across the year in which the
// person reaches a child group's reference age. Each draw consumes the event
// draw (innovation array 11) of the age drawn and leaves its rescaled remainder
// there, after the survival test of the age path. Serial code only.

#include <cstdint>

#include "core/job.h"

void project_health_states(Job& job, std::int32_t row, int records_complete_year);
