#pragma once
// Saving the population of the store as a saved population in the job's
// directory: popn_reference.dat first, then one file per variable (or per
// slice in the text form) in the catalogue's order, all in the storage form
// that SimulationFrameOptions element 7 selects (0.5 or more: unformatted
// streams of 8-byte little-endian reals, ".uft"; else comma-separated text,
// ".csv"). A set is replaced whole or not at all: every file is written under
// a temporary name first (a failure there, a full disk, leaves the earlier set
// as it was); then the earlier header is set aside, the files renamed into
// place and the new header renamed last, so a kill among the renames leaves
// no header (no set a reader accepts) rather than a new header beside older
// files. The writer creates no directory and removes no file of another
// variable or of the other form; those stay as they were.

#include <functional>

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
// Tests stop a save at its renames as a kill would: the probe is called
// before each, with 0 for the setting aside of the earlier header, 1 to n for
// the variable files in the order written and n + 1 for the new header.
using SavedPopulationSaveProbe = std::function<void(int rename_index)>;

void save_simulated_population(Job& job, const SavedPopulationSaveProbe& probe = {});

// The set under a header of the caller's: the checks before the first file
// and the files of save_simulated_population, with or without nk_psnno (the
// child places, which only a simulation gives a meaning). The header must
// give as many years as the store holds.
void write_saved_population(Job& job, const ReferencePopulationBounds& header,
                            bool with_child_places, const SavedPopulationSaveProbe& probe = {});

// The end of a population simulation, after its money amounts are at the
// prices of the reference year: when save_output_flag is set, prints
// "completed simulation of population - saving output" (with progress
// messages on) and saves the population.
void save_population_after_simulation(Job& job);
