#pragma once
// The years an analysis asks for against the years a population holds,
// checked at load (before the solve, from the job's frame) and again by the
// analysis itself, with one message.

// Stops when a year from `first_year` to `last_year` of the poverty analysis
// (AnalysisOptions elements 57 and 58) is not among the `years_held` years
// from `first_year_held` on.
void check_poverty_years_held(int first_year, int last_year, int first_year_held, int years_held);
