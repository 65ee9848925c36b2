#pragma once
// Loading a saved population (popn_reference.dat and its variable files, in
// the form line 1 of the header names) into the population store.
//
// When the store holds no population it is sized from the header and the job
// (reference_period = first simulated year - saved first year + 1,
// years_held = reference_period + max(0, projection_years - 1)), allocated
// for `maximum_rows` rows (unit_count when absent) and given the fresh-row
// defaults. Then saved rows 1..unit_count (unit_count = min(saved unit count,
// population_size)) and saved year columns 1..C (C: the years up to the
// earlier of the saved last year and the job's last projected year) go into
// the same rows and columns of the store; bcohort is derived from age.
// Variables the store does not hold are folded into taxagg, w and the other
// pension family (population/saved_population_folds.h).
//
// Every failure stops the run: the header's ("unable to open file that records
// reference population bounds", "problem loading in data for reference
// population bounds"), a stream file that cannot be opened, read or ends early,
// and, after every file has been read, a counted text file that did not load
// ("Error in loading population characteristics"). A set without region loads
// with every row in region 1 and warning 131.
//
// A store already allocated must start at the saved first year and have room
// for the rows and years copied; otherwise the load is refused.

#include <filesystem>
#include <optional>

#include "core/job.h"
#include "population/saved_population_header.h"

// The header of the saved set in `directory` and what the job asks of it
// (the first simulated year held), checked as its loading checks them, so
// that a load can refuse the set before the solve. Returns the header.
ReferencePopulationBounds check_saved_population_frame(const Job& job, const std::filesystem::path& directory);

// The saved years copied into the store: from the saved first year to the
// earlier of the saved last year and the job's last projected year (0 when
// none).
int saved_years_copied(const Job& job, int first_year, int last_year);

// `saved_unit_count` receives line 2 of the header and `saved_last_year` line
// 4; population_size is read after the first is set, so passing
// job.settings.population_size as `saved_unit_count` makes the saved unit count
// the population size (and unit_count). Lines 5 and 6 go to
// job.settings.loaded_reference_year and loaded_cross_section_year.
void load_saved_population(Job& job, const std::filesystem::path& directory,
                           int& saved_unit_count, int& saved_last_year,
                           std::optional<int> maximum_rows = std::nullopt);
