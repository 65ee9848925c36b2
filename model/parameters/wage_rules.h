#pragma once
// Wage rules that the solved decisions and the simulated events share, so that
// a unit meets the same wage in the solve as in the simulation.

#include "core/job.h"

// The entry-wage table (member of YearWageFactors) of a student who leaves
// student status: (an education stage completed at this age: yes, no) x
// (study 1, 2) x (single, couple), nested in that order, so members 1-4 follow
// a completed stage and 5-8 the others.
int entry_wage_table(bool stage_completed, bool longer_study, bool couple);

// The wage penalty of a retired adult at `age`: EmploymentOptions element 14
// at the age of element 9, rising linearly to element 15 at the age of
// element 13 and held there. Equal ages give the ramp no length: the penalty
// then steps from element 14 to element 15 at that age.
double retirement_wage_penalty(const OptionRecord& employment, int age);

// The penalty one year on as the ramp continues it from `age`: one year's
// rise added to the penalty at `age`, element 15 once the ramp has ended, and
// the step's value at age + 1 when the ramp has no length.
double next_year_retirement_wage_penalty(const OptionRecord& employment, int age);

// The wage level of calendar year `year`: MacroYearSeries 9 for graduates and
// 8 for the others when education is modelled (ModelOptions element 62),
// else 7. A year outside the series stops the run naming the series.
double wage_year_factor(const Job& job, bool graduate, int year);
