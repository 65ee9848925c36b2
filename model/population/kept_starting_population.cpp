/*
 * Copies the built store, innovations, education counts and four year settings out of the job and
 * assigns them back before a rerun. The reuse flag must be on before the set-up calls the keep
 * step, or no copy is made. Restoring only reads the copy, so one copy serves repeated reruns
 * until the reruns are ended.
 */
#include "population/kept_starting_population.h"

#include <memory>

#include "core/fatal.h"

void keep_starting_population(Job& job, bool from_cross_section) {
  // Dropped before the flag is tested, so a job without reuse cannot later restore an older
  // population.
  job.kept_starting_population.reset();
  if (job.settings.population_reuse_allowed != 1) return;
  auto kept = std::make_shared<KeptStartingPopulation>();
  const JobSettings& js = job.settings;
  kept->store = job.population;
  kept->innovations = job.innovations;
  kept->cohort_education_counts = job.cohort_education_counts;
  kept->reference_cross_section_year = js.reference_cross_section_year;
  kept->loaded_cross_section_year = js.loaded_cross_section_year;
  kept->demographic_projection_start_year = js.demographic_projection_start_year;
  kept->evolving_cross_section_year = js.evolving_cross_section_year;
  kept->from_cross_section = from_cross_section;
  job.kept_starting_population = std::move(kept);
}

bool restore_starting_population(Job& job) {
  if (!job.kept_starting_population) return false;
  const KeptStartingPopulation& kept = *job.kept_starting_population;
  JobSettings& js = job.settings;
  job.population = kept.store;
  job.innovations = kept.innovations;
  job.cohort_education_counts = kept.cohort_education_counts;
  js.reference_cross_section_year = kept.reference_cross_section_year;
  js.loaded_cross_section_year = kept.loaded_cross_section_year;
  js.demographic_projection_start_year = kept.demographic_projection_start_year;
  js.evolving_cross_section_year = kept.evolving_cross_section_year;
  return true;
}

bool starting_cross_section_in_store(const Job& job) {
  // The flag alone is not enough: it reads 0 while a rerun's start step is running, and then the
  // kept copy's own mark answers.
  return job.settings.start_from_cross_section == 1 ||
         (job.kept_starting_population && job.kept_starting_population->from_cross_section);
}

void keep_starting_population_for_reruns(Job& job) {
  job.settings.population_reuse_allowed = 1;
}

void start_from_kept_population(Job& job, const std::function<void(Job&)>& start) {
  JobSettings& js = job.settings;
  if (js.population_reuse_allowed != 1)
    internal_error("a later simulation of the job found no starting population kept for it");
  // Saved because `start` must see 0, while later code needs the job's own value.
  const int from_data = js.start_from_cross_section;
  js.start_from_cross_section = 0;
  start(job);
  js.start_from_cross_section = from_data;
}

void end_reruns(Job& job) {
  job.settings.population_reuse_allowed = 0;
  job.kept_starting_population.reset();
}
