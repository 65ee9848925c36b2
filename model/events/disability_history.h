#pragma once
// A person's disability state (`dlastate`) over the years held, from the
// health-state history: present in two consecutive years, the person is in
// the state in the second when the health state of the first is at or above
// the threshold HealthOptions 44 and the person is below the state pension
// age, or was already in the state up to that age (innovation array 23 holds
// the age to which the state has been carried), so a chain runs on past the
// pension age while the health stays at or above the threshold. Only years from
// one below the pension-age floor (last_age_before_schedule1) are tested.
// Serial code only.

#include <cstdint>

#include "core/job.h"

void complete_disability_state_history(Job& job, std::int32_t row);
