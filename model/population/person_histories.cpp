#include "population/person_histories.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/ordered_parallel_for.h"
#include "events/age_path.h"
#include "events/disability_history.h"
#include "events/education_events.h"
#include "events/health_states.h"
#include "events/internal_migration.h"

namespace {

// Rows completed by one item of the parallel loop, in order.
constexpr std::int32_t kRowsPerItem = 64;

void complete_one(Job& job, std::int32_t row, int records_complete_year) {
  fill_person_age_path(job, row, records_complete_year);
  simulate_internal_migration(job, row, records_complete_year);
  impute_failed_tertiary_education(job, row, records_complete_year, job.cohort_education_counts);
  project_health_states(job, row, records_complete_year);
  complete_disability_state_history(job, row);
}

}  // namespace

void complete_person_histories(Job& job, std::optional<std::int32_t> row) {
  const int records_complete_year = job.settings.demographic_projection_start_year;
  if (row) {
    if (*row < 1 || *row > job.population.age.extent(1))
      fatal_stop({"history completion asked for row " + std::to_string(*row),
                  "expected a row within 1.." + std::to_string(job.population.age.extent(1)),
                  kContactSupport});
    complete_one(job, *row, records_complete_year);
    return;
  }
  // Every step reads and writes only the row's own records (and job data that
  // none of them writes), so the rows run in parallel, each block of rows in
  // order; a stop is the one the first failing row would give in row order.
  const std::int32_t rows = job.population.unit_count;
  const std::int64_t items = (static_cast<std::int64_t>(rows) + kRowsPerItem - 1) / kRowsPerItem;
  parallel_for_first_failure_in_order(0, items, [&](int, std::int64_t item) {
    const auto first = static_cast<std::int32_t>(item * kRowsPerItem + 1);
    const std::int32_t last = std::min<std::int32_t>(first + kRowsPerItem - 1, rows);
    for (std::int32_t r = first; r <= last; ++r) complete_one(job, r, records_complete_year);
  });
}
