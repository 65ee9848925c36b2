#pragma once
// popn_reference.dat, the header of a saved population: six lines, one whole
// number each, every line ending with a line feed:
//   1 storage flag: 1 for the stream form (".uft" files), 0 for text (".csv")
//   2 the rows of every per-row file, as many digits as it needs
//   3 first year held, 4 last year held, 5 reference (price) year,
//   6 the year to which the evolving cross-section was projected,
//     each right-aligned in four characters ("   0" for 0).
// Column k of a per-year file belongs to year first_year + k - 1, so a reader
// takes last_year - first_year + 1 year columns per file.

#include <filesystem>
#include <string>

#include "core/job.h"

struct ReferencePopulationBounds {
  int storage_flag = 0;
  int unit_count = 0;
  int first_year = 0;
  int last_year = 0;
  int reference_year = 0;
  int cross_section_year = 0;

  int saved_years() const { return last_year - first_year + 1; }
};

// The header of the population in the store, from SimulationFrameOptions
// elements 3, 4, 7 and 8, reference_period, unit_count and the evolving
// cross-section year. first_year = NINT(element 3) - reference_period + 1;
// last_year = NINT(element 3 + element 4 - 1), rounded as one sum.
ReferencePopulationBounds reference_population_bounds_of(const Job& job);

// The six lines of the file.
std::string reference_population_bounds_text(const ReferencePopulationBounds& bounds);

// Reads popn_reference.dat of `directory`: six whole numbers, one per line,
// blanks and empty lines skipped and the rest of a number's line ignored. A
// missing file stops with "unable to open file that records reference
// population bounds"; a missing or malformed number with "problem loading in
// data for reference population bounds".
ReferencePopulationBounds read_reference_population_bounds(const std::filesystem::path& directory);
