#pragma once
// The saved population a job starts its simulation from, read whole when the
// job is loaded and kept until the starting-population set-up takes it. A
// fault in any of its variable files then stops the job at its load, with
// the reader's own message, before the solve (which on a real job takes
// hours), and the set is read once: the set-up starts from the values read,
// not from the files.
//
// Kept while the solve runs: the store as the reader left it (allocated,
// filled, given its frame), the reader's returned counts and years, and the
// saved risky returns, which the solve does not see (the job's own series
// serves it) and the set-up writes into the series as the reader would.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/job.h"

struct SavedPopulationReadAhead {
  PopulationStore store;
  int saved_unit_count = 0;
  int saved_last_year = 0;
  int loaded_reference_year = 0;
  int loaded_cross_section_year = 0;
  // What the read depended on: a set-up that finds any of them changed reads
  // the set again.
  std::filesystem::path directory;
  std::optional<int> maximum_rows;
  int first_simulated_year = 0;
  int population_size = 0;
  int history_years = 0;
  int projection_years = 0;
  // The saved risky returns from position risky_return_first of
  // MacroYearSeries(1).
  std::int64_t risky_return_first = 0;
  std::vector<double> risky_returns;
};

// The saved population of `directory` read into the store as
// load_saved_population reads it (for `maximum_rows` rows), then kept aside,
// leaving the store, the risky returns and the loaded years as they were.
// The store must hold no population.
void read_saved_population_ahead(Job& job, const std::filesystem::path& directory,
                                 std::optional<int> maximum_rows);

// The population read ahead from `directory` for `maximum_rows` put into the
// store (which holds none), with the reader's returned values: true when it
// was there and was read for the job's present frame; false (nothing changed
// but the kept copy dropped) when the caller is to read the set itself.
bool take_saved_population_read_ahead(Job& job, const std::filesystem::path& directory,
                                      std::optional<int> maximum_rows, int& saved_unit_count,
                                      int& saved_last_year);
