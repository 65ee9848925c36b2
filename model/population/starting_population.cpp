#include "population/starting_population.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_queries.h"
#include "numerics/ranking.h"
#include "population/kept_starting_population.h"
#include "population/population_defaults.h"
#include "population/population_rows.h"
#include "population/population_store.h"
#include "population/saved_population_read_ahead.h"
#include "population/saved_population_reader.h"
#include "population/starting_cross_section_units.h"

namespace {

// The grid is built before its first query, so that a job that set up no
// grid (simulate-only) reads bounds of its own options, not of nothing.
void ensure_state_grid(Job& job) {
  if (!job.state_grid.built()) AXES_SU(job);
}

StartingPopulationServices completed(Job& job, const StartingPopulationServices& given) {
  StartingPopulationServices services = given;
  if (!services.state_bounds || !services.monte_carlo.composition ||
      !services.uprating.price_index) {
    const StartingPopulationServices own = job_starting_population_services(job);
    if (!services.state_bounds) services.state_bounds = own.state_bounds;
    if (!services.monte_carlo.composition)
      services.monte_carlo.composition = own.monte_carlo.composition;
    if (!services.monte_carlo.labour_status)
      services.monte_carlo.labour_status = own.monte_carlo.labour_status;
    if (!services.monte_carlo.wage_from_profiles)
      services.monte_carlo.wage_from_profiles = own.monte_carlo.wage_from_profiles;
    if (!services.uprating.price_index) services.uprating = own.uprating;
  }
  return services;
}

HeldPopulationServices held_services(const StartingPopulationServices& services) {
  HeldPopulationServices held;
  held.state_bounds = services.state_bounds;
  held.uprating = services.uprating;
  return held;
}

void reuse_population(Job& job, const StartingPopulationServices& services) {
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  PopulationStore& s = job.population;
  if (s.child_birth_periods.present()) s.child_birth_periods.fill(0.0);
  HeldPopulationFit fit;
  fit.loaded_count = s.unit_count;
  fit.last_year = nint(sf(3) + sf(4) - 1);
  job.settings.reference_cross_section_year = nint(sf(8));
  // The held population's cross-section was projected by the simulation that
  // carried it forward, to the year the saved-population writer would record
  // for it. Its family events up to the last year held are kept as data, so
  // the rows that entered up to that year must stay: a population first built
  // from starting_pop.dat would otherwise keep its own reference year, lose
  // every entrant while its adults keep the partners, units and regions they
  // had with those entrants.
  job.settings.loaded_cross_section_year = job.settings.evolving_cross_section_year;
  fit_held_population(job, fit, held_services(services));
}

// Stable order of entry years by whole-row exchanges; true when a row moved.
bool order_by_entry_year(Job& job) {
  PopulationStore& s = job.population;
  const int n = s.unit_count;
  SortRankVectors v;
  v.sort_vector.resize(n);
  v.rank_vector.resize(n);
  for (int row = 1; row <= n; ++row) v.sort_vector(row) = nint(s.yrenter(row));
  rank_sort_vector(v, n);
  // Row k is to hold the row now ranked k; `position` follows where each
  // original row stands as the exchanges go.
  Vec1<std::int32_t> position(n), holder(n);
  for (int row = 1; row <= n; ++row) {
    position(row) = row;
    holder(row) = row;
  }
  bool exchanged = false;
  for (int k = 1; k <= n; ++k) {
    const int wanted = v.rank_vector(k);
    const int at = position(wanted);
    if (at == k) continue;
    swap_benefit_units(job, k, at);
    const int displaced = holder(k);
    holder(at) = displaced;
    position(displaced) = at;
    holder(k) = wanted;
    position(wanted) = k;
    exchanged = true;
  }
  return exchanged;
}

void load_reference_population(Job& job, const StartingPopulationServices& services) {
  JobSettings& js = job.settings;
  int saved_count = 0, saved_last_year = 0;
  if (!take_saved_population_read_ahead(job, js.base_files_directory, js.population_size,
                                        saved_count, saved_last_year))
    load_saved_population(job, js.base_files_directory, saved_count, saved_last_year,
                          js.population_size);
  js.reference_cross_section_year = js.loaded_reference_year;
  if (order_by_entry_year(job)) {
    Console& console = job.console();
    console.line("order of simulated population appears to have been altered");
    console.line("implying that stored innovations may no longer match up with");
    console.line("simulated innovations");
    console.prompt("press enter to continue, or close window to exit");
  }
  HeldPopulationFit fit;
  fit.loaded_count = saved_count;
  fit.last_year = saved_last_year;
  fit_held_population(job, fit, held_services(services));
}

void reset_innovation_records(Innovations& in) {
  for (Array2<double>* a : {&in.adults_by_age, &in.health_state_by_age, &in.carer_status_by_age})
    a->fill(0.0);
  in.children_by_age.fill(0.0);
  in.disabled_children_by_age.fill(0.0);
  in.education_age_bound_1.fill(-1.0);
  in.disability_age_mark.fill(-1.0);
  in.education_age_bound_2.fill(999.0);
}

void build_from_cross_section(Job& job, const StartingPopulationServices& services) {
  JobSettings& js = job.settings;
  PopulationStore& s = job.population;
  js.loaded_cross_section_year = js.reference_cross_section_year;
  js.demographic_projection_start_year = js.reference_cross_section_year;
  if (js.innovations_from_base_files + js.innovations_from_simulation > 0)
    reset_innovation_records(job.innovations);
  if (js.simulate_reference_cross_section == 1)
    fatal_stop({"option to simulate base population data currently not enabled",
                "please contact TOVEK for support"});
  s.years_held = s.history_years + std::max(1, s.projection_years);
  s.reference_period = s.history_years + 1;
  allocate_population_characteristics(job, js.population_size, starting_population_year_span(job));
  initialise_simulated_characteristics(job, 3, js.population_size);
  s.data_labour_status.allocate(js.population_size);
  const int records = js.starting_record_count;
  StartingRecordServices record_services;
  record_services.state_bounds = services.state_bounds;
  record_services.monte_carlo = services.monte_carlo;
  StartingCrossSection cs =
      read_starting_cross_section(job, js.base_files_directory, records, record_services);
  settle_starting_cross_section(job, cs, records);
}

}  // namespace

int starting_population_year_span(const Job& job) {
  const JobOptions& o = job.options;
  const JobSettings& js = job.settings;
  const int T = job.population.years_held;
  if (!(o.SimulationFrameOptions(5) > 0.5)) return T;
  const int window = o.EmploymentOptions(8) > 0.5 ? nint(o.ModelOptions(5)) - js.wage_penalty_age
                                                  : js.latest_pension_age - js.earliest_pension_age;
  return T + 3 + window;
}

StartingPopulationServices job_starting_population_services(Job& job) {
  StartingPopulationServices services;
  services.state_bounds = [&job](int age_idx, Vec1<double>& lower, Vec1<double>& upper) {
    ensure_state_grid(job);
    if (age_idx < 1 || age_idx > job.state_grid.state_bounds.size())
      internal_error("state bounds asked for age index " + std::to_string(age_idx) +
                     " outside the grid's " + std::to_string(job.state_grid.state_bounds.size()) +
                     " ages");
    Vec1<double> lower_next, upper_next;
    get_state_bounds_for_age(job.state_grid, age_idx, lower, upper, lower_next, upper_next);
  };
  services.monte_carlo = events_monte_carlo_routines();
  services.uprating.price_index = &job.derived.MacroYearSeries(6);
  services.uprating.first_series_year = job.derived.first_series_year;
  services.uprating.cp2_offset_mode = job.settings.pension_state_mode;
  services.uprating.cp2_age_factors = &job.pension_revaluation_factors;
  services.uprating.contribution_scale_factor = 52;
  return services;
}

void initialise_starting_population(Job& job) {
  initialise_starting_population(job, StartingPopulationServices{});
}

void initialise_starting_population(Job& job, const StartingPopulationServices& given) {
  JobSettings& js = job.settings;
  const StartingPopulationServices services = completed(job, given);
  if (population_in_memory(job)) {
    if (js.population_reuse_allowed == 0)
      fatal_stop({"call to load in starting values when simulation variables",
                  "already allocated.  Please contact TOVEK for support."});
    if (js.start_from_cross_section != 1) {
      // A population carried forward by a simulation has its history years
      // filled; a copy put back as the set-up built it has them when it was
      // saved, and a cross-section copy has them drawn again.
      const bool restored = restore_starting_population(job);
      if (!restored) reuse_population(job, services);
      js.fresh_population_flag = restored && starting_cross_section_in_store(job) ? 1 : 0;
      return;
    }
    build_from_cross_section(job, services);  // the allocation refuses the held store
    return;
  }
  // The years before the reference year of a saved population are its own
  // history: the simulation draws none of them again (regions, health,
  // education and units back from the reference year), so that an adult who
  // is there in those years and not in the reference year keeps them too.
  if (js.start_from_cross_section != 1) {
    js.fresh_population_flag = 0;
    load_reference_population(job, services);
    keep_starting_population(job, false);
  } else {
    js.fresh_population_flag = 1;
    build_from_cross_section(job, services);
    keep_starting_population(job, true);
  }
}
