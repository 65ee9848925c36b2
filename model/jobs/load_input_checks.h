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
