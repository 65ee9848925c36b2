#include "jobs/load_input_checks.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "core/nint.h"
#include "jobs/job_kind.h"
#include "population/analysed_years.h"
#include "population/saved_population_reader.h"
#include "population/starting_cross_section.h"
#include "population/starting_pop_records.h"

namespace {

// Every record the cross-sectional initialisation will read, through the
// same reader and the same checks of each record's own fields.
void check_starting_records(const Job& job) {
  const int records = job.settings.starting_record_count;
  if (records < 1) return;
  const auto path = job.settings.base_files_directory / "starting_pop.dat";
  std::string file = "\"";
  file += path.string();
  file += '"';
  std::ifstream in = open_starting_pop_file(path, file);
  StartingPopBatchReader reader(in, records);
  const std::span<const StartingRecord> whole = reader.take_whole_records();
  for (std::size_t r = 0; r < whole.size(); ++r)
    check_starting_record(job, whole[r], static_cast<int>(r) + 1, file);
  if (static_cast<int>(whole.size()) < records) {
    StartingRecord record{};
    const int row = static_cast<int>(whole.size()) + 1;
    stop_at_refused_starting_record(reader, reader.read(record), file, row, records);
  }
}

// The first year and the count of years the population will hold.
struct HeldYears {
  int first = 0;
  int count = 0;
};

HeldYears held_years(const Job& job, bool from_saved_set, int saved_first_year) {
  const JobSettings& s = job.settings;
  const PopulationStore& frame = job.population;
  if (job.options.ModelOptions(30) > 0.5) return {s.reference_year - frame.history_years, frame.years_held};
  if (from_saved_set) {
    const int reference_period = s.reference_year - saved_first_year + 1;
    return {saved_first_year, reference_period + std::max(0, frame.projection_years - 1)};
  }
  return {s.reference_year - frame.history_years, frame.history_years + std::max(1, frame.projection_years)};
}

}  // namespace

void check_inputs_at_load(const Job& job) {
  const JobOptions& o = job.options;
  const bool reference_projection = o.ModelOptions(30) > 0.5;
  if (!job_simulates_population(o) && !reference_projection) return;
  const bool from_saved_set = !reference_projection && job.settings.start_from_cross_section != 1;
  int saved_first_year = 0;
  if (from_saved_set) saved_first_year = check_saved_population_frame(job, job.settings.base_files_directory).first_year;
  else if (!reference_projection) check_starting_records(job);

  const OptionRecord& ao = o.AnalysisOptions;
  if (ao(56) > 0.5) {
    const HeldYears held = held_years(job, from_saved_set, saved_first_year);
    check_poverty_years_held(nint(ao(57)), nint(ao(58)), held.first, held.count);
  }
}
