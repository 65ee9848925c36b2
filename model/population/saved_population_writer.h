#pragma once
// Saving the population of the store as a saved population in the job's
// directory: popn_reference.dat first, then one file per variable (or per
// slice in the text form) in the catalogue's order, all in the storage form
// that SimulationFrameOptions element 7 selects (0.5 or more: unformatted
// streams of 8-byte little-endian reals, ".uft"; else comma-separated text,
// ".csv"). Every file is written under a temporary name and renamed into
// place, so a failure or a kill never leaves a truncated file where a complete
// one was; the writer creates no directory and removes no file, so files the
// set does not hold (other variables, the other form) stay as they were.

#include "core/job.h"
#include "population/saved_population_header.h"

// A header that does not describe the files would have them misread: readers
// take last_year - first_year + 1 year columns per file. With whole-number
// SimulationFrameOptions elements 3 and 4 and element 4 of 1 or more this is
// the years held. Stops unless header `b` gives `years_held` years; the job
// loader calls it with the years a simulation will hold, so a job is refused
// before it solves rather than after it has simulated.
void check_saved_population_years(const Job& job, const ReferencePopulationBounds& b,
                                  int years_held);

// Writes the set into the run's job directory. Stops, before anything is
// written, when the header would not describe the files (the years from
// SimulationFrameOptions elements 3 and 4 are not the years held) or when the
// risky-return series does not cover the years held.
void save_simulated_population(Job& job);

// The set under a header of the caller's: the checks before the first file
// and the files of save_simulated_population, with or without nk_psnno (the
// child places, which only a simulation gives a meaning). The header must
// give as many years as the store holds.
void write_saved_population(Job& job, const ReferencePopulationBounds& header,
                            bool with_child_places);

// The end of a population simulation, after its money amounts are at the
// prices of the reference year: when save_output_flag is set, prints
// "completed simulation of population - saving output" (with progress
// messages on) and saves the population.
void save_population_after_simulation(Job& job);
