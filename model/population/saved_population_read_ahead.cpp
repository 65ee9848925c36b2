/*
 * Loads a saved population early by running the ordinary loader on the job itself, then moving the
 * result into a shared record and putting the job back. The later take swaps that record out of
 * the job and, if the job's frame still matches, installs the store, risky returns and loaded
 * years. Both halves share job.saved_population_read_ahead, which holds at most one set and serves
 * one take.
 */
#include "population/saved_population_read_ahead.h"

#include <memory>
#include <utility>

#include "core/fatal.h"
#include "core/nint.h"
#include "population/saved_population_reader.h"

namespace {

// These values shape what the loader produces: the first simulated year fixes the reference
// period, population_size caps the rows and projection_years caps the years copied. A record made
// under other values would have the wrong extent or alignment.
bool read_for_present_frame(const SavedPopulationReadAhead& ahead, const Job& job,
                            const std::filesystem::path& directory,
                            std::optional<int> maximum_rows) {
  const PopulationStore& frame = job.population;
  return ahead.directory == directory && ahead.maximum_rows == maximum_rows &&
         ahead.first_simulated_year == nint(job.options.SimulationFrameOptions(3)) &&
         ahead.population_size == job.settings.population_size &&
         ahead.history_years == frame.history_years &&
         ahead.projection_years == frame.projection_years;
}

}  // namespace

void read_saved_population_ahead(Job& job, const std::filesystem::path& directory,
                                 std::optional<int> maximum_rows) {
  if (population_in_memory(job))
    internal_error("a saved population was to be read ahead into a store that holds one");
  JobSettings& js = job.settings;
  auto ahead = std::make_shared<SavedPopulationReadAhead>();
  ahead->directory = directory;
  ahead->maximum_rows = maximum_rows;
  ahead->first_simulated_year = nint(job.options.SimulationFrameOptions(3));
  ahead->population_size = js.population_size;
  ahead->history_years = job.population.history_years;
  ahead->projection_years = job.population.projection_years;

  // The loader allocates and fills job.population and writes risky returns into the series in
  // place, so both are copied first, along with the loaded years.
  const PopulationStore frame = job.population;
  Vec1<double>& series = job.derived.MacroYearSeries(1);
  const Vec1<double> series_before = series;
  const int reference_year_before = js.loaded_reference_year;
  const int cross_section_year_before = js.loaded_cross_section_year;
  load_saved_population(job, directory, ahead->saved_unit_count, ahead->saved_last_year,
                        maximum_rows);
  ahead->loaded_reference_year = js.loaded_reference_year;
  ahead->loaded_cross_section_year = js.loaded_cross_section_year;

  // The reader wrote the saved years' returns from the saved first year on.
  const int saved_first_year =
      nint(job.options.SimulationFrameOptions(3)) - job.population.reference_period + 1;
  // With a first simulated year of 2020, a reference period of 11, saved years to 2020 and 30
  // projection years, the saved first year is 2010 and 11 years are copied. If the series starts
  // in 2000, they occupy positions 11 to 21.
  const int copied = saved_years_copied(job, saved_first_year, ahead->saved_last_year);
  ahead->risky_return_first = static_cast<std::int64_t>(saved_first_year) - job.derived.first_series_year + 1;
  for (int k = 0; k < copied; ++k)
    ahead->risky_returns.push_back(series(ahead->risky_return_first + k));

  // Must follow the steps above, which need the reference period the loader set and the series
  // values it wrote.
  ahead->store = std::exchange(job.population, frame);
  series = series_before;
  js.loaded_reference_year = reference_year_before;
  js.loaded_cross_section_year = cross_section_year_before;
  job.saved_population_read_ahead = std::move(ahead);
}

bool take_saved_population_read_ahead(Job& job, const std::filesystem::path& directory,
                                      std::optional<int> maximum_rows, int& saved_unit_count,
                                      int& saved_last_year) {
  // Emptied before the checks, so a mismatched record is also released and cannot be taken later.
  const std::shared_ptr<SavedPopulationReadAhead> ahead =
      std::exchange(job.saved_population_read_ahead, nullptr);
  if (!ahead || population_in_memory(job) ||
      !read_for_present_frame(*ahead, job, directory, maximum_rows))
    return false;
  JobSettings& js = job.settings;
  job.population = std::move(ahead->store);
  Vec1<double>& series = job.derived.MacroYearSeries(1);
  // Positions outside the copied years keep the job's own returns.
  for (std::size_t k = 0; k < ahead->risky_returns.size(); ++k)
    series(ahead->risky_return_first + static_cast<std::int64_t>(k)) = ahead->risky_returns[k];
  js.loaded_reference_year = ahead->loaded_reference_year;
  js.loaded_cross_section_year = ahead->loaded_cross_section_year;
  saved_unit_count = ahead->saved_unit_count;
  saved_last_year = ahead->saved_last_year;
  return true;
}
