#pragma once
// The two records that describe one benefit unit in one simulated period:
// its period record (direction, age, years and pensionable ages of the row's
// cohort at the simulated age) and its factors (returns of the calendar year,
// the pension uprating since the base year, the cohort position for pension
// purposes). Read job data and the row's cohort only: safe on parallel threads.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

// The record of the row's cohort at `age_index`; element 2 (the alternative
// flag) is 0.
UnitPeriodRecord unit_period_record(const Job& job, int age_index, double cohort_position,
                                    int direction, int policy_flag_1, int policy_flag_2);

// The ages O < age <= P inside which a backward unit may take its pension.
struct RetirementWindow {
  int lower = 0, upper = 0;
};
RetirementWindow unit_retirement_window(const Job& job, const UnitPeriodRecord& record);

// `earliest_pension_age` when the second timetable sets the retirement age
// (EmploymentOptions element 12), else EmploymentOptions element 9.
int retirement_state_age(const Job& job);

// Elements 1 to 6 and 13 of the unit's factors; 7 to 12 are left at 0.
UnitPeriodFactors unit_period_factors(const Job& job, std::int32_t row, int age_index,
                                      const UnitPeriodRecord& record);

// The split of the signed years Y since the base year into the years before
// and after the pensionable age, for L = pensionable age - age - 1 + Y.
struct UpratingYears {
  int before = 0, after = 0;
};
UpratingYears uprating_years(int Y, int L);
