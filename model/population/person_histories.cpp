#include "population/person_histories.h"

#include <string>

#include "core/fatal.h"
#include "events/age_path.h"
#include "events/disability_history.h"
#include "events/education_events.h"
#include "events/health_states.h"
#include "events/internal_migration.h"

namespace {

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
  const std::int32_t rows = job.population.unit_count;
  for (std::int32_t r = 1; r <= rows; ++r) complete_one(job, r, records_complete_year);
}
