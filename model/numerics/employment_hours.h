#pragma once
// A benefit unit's employment codes turned into what the budget needs: hours
// (as shares of available time), earnings shares and the full-time and
// part-time fractions of each adult, and the unit's hours relative to its
// full-time reference. Reads job data only; safe on parallel threads.

#include <cstdint>

#include "core/job.h"

struct EmploymentHoursAndShares {
  double hours_ratio = 0.0;
  double hours1 = 0.0, hours2 = 0.0;
  double earnings_share1 = 0.0, earnings_share2 = 0.0;
  double full_time1 = 0.0, part_time1 = 0.0;
  double full_time2 = 0.0, part_time2 = 0.0;
};

// age and reference_age (where the full-time parameters switch); code1 and
// code2 the employment codes of adults 1 and 2; adults the number of adults.
// Every output is written.
void compute_employment_hours_and_shares(const Job& job, std::int32_t age,
                                         std::int32_t reference_age, double code1, double code2,
                                         double adults, EmploymentHoursAndShares& out);
