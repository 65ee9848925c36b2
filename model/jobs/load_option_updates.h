#pragma once
#include "core/job.h"

// Option values the load sets in place after the write-back, so the job table
// keeps what the option rules left.

// AgeSchedules columns 16 and 17 from the second wage equation, or flat from
// the singles' and couples' parameters when no wage equation is estimated.
void derive_wage_profile_schedules(Job& job);
// CouplesParameters element 17 blended by element 16; PensionOptions
// element 17 off without explicit adults or without pensions.
void adjust_couple_and_pension_options(Job& job);
// pension_scale_value, the annuity factor at the earliest pension age in the
// first series year; divides PensionOptions 39 to 41 into weekly annuity
// units unless PensionOptions element 16 > 0.5.
void derive_pension_scale_value(Job& job);
