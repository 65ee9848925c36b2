/*
 * Settles how many people the job simulates. A requested size of at least 0.5 is rounded and used
 * as it is; otherwise the size is the sum of the scaled, rounded weights of the starting records,
 * allowed only when the run starts from the cross-section without simulating the reference one.
 * Other combinations end in a fatal stop. The options and the job settings must be filled in
 * beforehand.
 */
#include "jobs/population_size.h"

#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>
#include <fstream>
#include <limits>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "population/starting_pop_records.h"

namespace {

int count_starting_population(const Job& job) {
  const JobSettings& s = job.settings;
  const int records = s.starting_record_count;
  // With no records the count is 0, and neither the scale factor is checked nor the file opened.
  if (records < 1) return 0;
  const double scale = job.options.SimulationFrameOptions(1);
  // The weights are divided by the scale factor: a factor of 0 (or one that is
  // negative or not a number) would make the population size meaningless.
  if (!(scale > 0.0) || !std::isfinite(scale))
    fatal_stop({"element 1 of SimulationFrameOptions (the population scale factor) is " +
                    std::to_string(scale) + ";",
                "it divides the record weights of starting_pop.dat and must be above 0"});
  const auto path = s.base_files_directory / "starting_pop.dat";
  const std::string file = std::string(1, '"').append(path.string()).append(1, '"');
  std::ifstream in = open_starting_pop_file(path, file);
  StartingPopBatchReader reader(in, records);
  StartingRecord record{};
  long long sum = 0;
  for (int r = 1; r <= records; ++r) {
    const StartingRecordRead status = reader.read(record);
    if (status != StartingRecordRead::kRecord)
      stop_at_refused_starting_record(reader, status, file, r, records);
    // A weight of 1300 with a scale factor of 500 gives 2.6, hence 3 rows.
    const double rows = record[kStartingWeightField - 1] / scale;
    // Both limits are tested on doubles before nint, first for this record alone and then for the
    // running total, so that the rounded value and the final cast fit in an int.
    if (std::fabs(rows) > std::numeric_limits<int>::max() ||
        std::fabs(static_cast<double>(sum) + std::round(rows)) > std::numeric_limits<int>::max())
      fatal_stop({"starting_pop.dat, record " + std::to_string(r) + ": the weight " +
                      std::to_string(record[kStartingWeightField - 1]) + " gives more population rows",
                  "than the model can hold (at most " +
                      std::to_string(std::numeric_limits<int>::max()) + ")"});
    // Rounding is done per record, not on the total: three records of 0.4 rows each add 0, not 1.
    sum += nint(rows);
  }
  if (sum == 0)
    fatal_stop({file + ": the weights (field 16) of its " + std::to_string(records) +
                    " records give no population rows;",
                "each record gives nint(weight / SimulationFrameOptions element 1) rows, and element 1 is " +
                    format("%g", scale)});
  return static_cast<int>(sum);
}

}  // namespace

void derive_population_size(Job& job) {
  JobSettings& s = job.settings;
  const double requested = job.options.SimulationFrameOptions(2);
  // Values below 0.5, not just an exact 0, count as no request: 0.4 leads to the branches below,
  // 0.6 gives a population of 1.
  if (requested >= 0.5) {
    if (requested > std::numeric_limits<int>::max())
      fatal_stop({"element 2 of SimulationFrameOptions (the simulated population size) is " +
                      std::to_string(requested) + ";",
                  "the model holds at most " + std::to_string(std::numeric_limits<int>::max()) +
                      " rows"});
    s.population_size = nint(requested);
  } else if (s.start_from_cross_section == 1 && s.simulate_reference_cross_section == 0) {
    s.population_size = count_starting_population(job);
  } else {
    fatal_stop({"simulated population size can only be set to zero if",
                "projecting from data for a reference cross-section.",
                "Please adjust model parameters and re-start simulation."},
               "Press enter to exit.");
  }
}
