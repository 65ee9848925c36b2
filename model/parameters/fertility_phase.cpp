#include "parameters/fertility_phase.h"

#include <algorithm>
#include <cmath>

#include "core/nint.h"
#include "parameters/fertility_cache.h"
#include "parameters/fertility_probabilities.h"

bool demographic_settings_differ(const JobOptions& options) {
  // A difference of 0.1 as the analyst types it (20.1 against 20) is within
  // the tolerance, although its binary value is a little above 0.1.
  constexpr double kTolerance = 0.1 + 1e-9;
  const int groups = nint(options.DemographicOptions(7));
  for (int k = 6; k <= 2 * groups + 9; ++k)
    if (std::fabs(options.DemographicOptions(k) - options.InnovationOptions(k)) > kTolerance)
      return true;
  return false;
}

namespace {

int cohort_count(int first, int last) { return std::max(last - first + 1, 0); }

void compute(const JobOptions& options, Console& console, const FertilityPhaseFrame& frame,
             FertilityPhaseTables& t, const HouseholdYearStep& step, std::uint64_t seed,
             bool preparation) {
  FertilityCohortSetup setup;
  setup.first_table_age = frame.first_table_age;
  setup.last_birth_table_age = frame.last_birth_table_age;
  setup.first_table_year = frame.first_table_year;
  // A preparation job adds the two limit cohorts before the table years.
  setup.first_entry_year = preparation ? frame.first_table_year - 2 : frame.first_table_year;
  setup.last_entry_year = frame.last_cohort_entry_year;
  setup.women = frame.demographic_test_units;
  setup.child_age_slots = frame.child_age_slots;
  setup.groups = child_group_schedule(options.DemographicOptions);
  setup.seed = seed;
  const auto groups = t.probabilities_single.extent(1);
  // The cache of a preparation job holds the stored cohort range; an ordinary
  // job's blocks hold the cohorts it computes, which may reach past the
  // years of the birth tables.
  const int cohorts = preparation
                          ? frame.stored_last_cohort_year - frame.stored_first_cohort_year + 3
                          : cohort_count(setup.first_entry_year, setup.last_entry_year);
  t.cache_single.resize(groups, cohorts, 5, 5);
  t.cache_couple.resize(groups, cohorts, 5, 5);
  compute_fertility_cohorts(setup, console, step,
                            {t.cache_single, t.cache_couple, &t.expected_adults});
}

}  // namespace

void run_fertility_phase(const JobOptions& options, Console& console,
                         const std::filesystem::path& base_files_directory,
                         const FertilityPhaseFrame& frame, FertilityPhaseTables t,
                         const HouseholdYearStep& step, std::uint64_t seed) {
  // Element 31 at exactly 0.5 is neither a preparation job nor one that fills
  // the probabilities: it computes or reads, and keeps only the expected adults.
  const double preparation_switch = options.ModelOptions(31);
  const bool nothing_to_compute = options.ModelOptions(19) < 0.5 && preparation_switch < 0.5;
  const bool preparation = preparation_switch > 0.5;
  const bool fill_probabilities = preparation_switch < 0.5;
  const int groups = std::max(nint(options.DemographicOptions(7)), 0);
  const int cohorts = cohort_count(frame.first_cohort_entry_year, frame.last_cohort_entry_year);
  FertilityBlockPair probabilities{t.probabilities_single, t.probabilities_couple};
  ConstFertilityBlockPair cache{t.cache_single, t.cache_couple};

  // The recursion first, so that the cells no simulated cohort reaches hold
  // the expected adults of the tables rather than zero.
  expected_adults_recursion(t.expected_adults, t.marriage, t.separation, t.pmort);
  if (nothing_to_compute) {
    t.probabilities_single.fill(0.0);
    t.probabilities_couple.fill(0.0);
    return;
  }
  if (fill_probabilities)
    check_child_group_count(groups, static_cast<int>(t.probabilities_single.extent(1)));

  if (preparation || demographic_settings_differ(options)) {
    compute(options, console, frame, t, step, seed, preparation);
    if (preparation) {
      write_fertility_cache(fertility_cache_path(base_files_directory), t.cache_single,
                            t.cache_couple);
    } else if (fill_probabilities) {
      for (int c = 1; c <= cohorts; ++c) copy_fertility_blocks(probabilities, c, cache, c, groups);
    }
    return;
  }

  const auto held_groups = t.probabilities_single.extent(1);
  const int stored = frame.stored_last_cohort_year - frame.stored_first_cohort_year + 3;
  t.cache_single.resize(held_groups, stored, 5, 5);
  t.cache_couple.resize(held_groups, stored, 5, 5);
  read_fertility_cache(fertility_cache_path(base_files_directory), t.cache_single, t.cache_couple);
  if (fill_probabilities)
    map_cached_fertility_probabilities(
        probabilities, cache,
        {frame.first_cohort_entry_year, cohorts, frame.stored_first_cohort_year,
         frame.stored_last_cohort_year},
        options.SimulationFrameOptions(13), groups);
}
