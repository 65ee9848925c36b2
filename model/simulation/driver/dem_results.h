#pragma once
// Births tables of a simulation, written to dem_results.csv in the job
// directory (one value per line, no header). Births are read from child slot 1
// (a child aged 0) of the innovations' children_by_age record. Main thread.

#include "core/arrays.h"
#include "core/job.h"

// Mean births per person of each birth year SimulationFrameOptions 11 ..
// AnalysisOptions 49 over the person's whole history; a year of ten persons or
// fewer keeps the undivided count. A person absent in the reference year takes
// its birth year from the first year in which it is present.
Vec1<double> cohort_births(const Job& job);

// Births to reference adults aged 1 to 55 in each calendar year of
// AnalysisOptions 62 .. 63, first clipped to the years simulated and written
// back into those two elements.
Vec1<double> yearly_births(Job& job);

// The demographic-only job: writes the cohort table and ends the program.
[[noreturn]] void write_cohort_births_and_end(Job& job);
// After the passes: writes the yearly table and returns.
void write_yearly_births(Job& job);
