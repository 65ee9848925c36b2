#pragma once
// What can be checked of a job's inputs once it is loaded, before the solve
// that on a real job takes hours: the records of starting_pop.dat, the header
// of a saved set the job starts from, and the poverty years against the years
// the population will hold. Each stop is the one the later step would give;
// the couples whose two starting records hold different money are a warning.

#include "core/job.h"

void check_inputs_at_load(Job& job);

// Comparisons asked for that the load turns off without a word (differences
// and compensating variations without the decile analysis), said on the
// console; called before the load adjusts the options.
void report_comparisons_turned_off(const Job& job);

// Compensating variations (AnalysisOptions element 37, with the decile
// analysis's differences) that would be 0 at every age, said at load for a
// population holding the years first_held..last_held: with comparison jobs
// (ModelOptions element 40) and comparison_job_count 0 they value only the
// years before the first of comparison_job_bounds (bounds left at 0: none),
// with a count below 0 none; in a cohort window (AnalysisOptions element 36
// below 0.5) only the units born in the year of element 38, and an age with
// 50 or fewer of them is left at 0 (the analysis names those ages).
void report_empty_compensating_variations(const Job& job, int first_held, int last_held);
