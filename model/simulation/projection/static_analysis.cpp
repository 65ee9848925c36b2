/*
 * Recomputes the years of a saved population from the reference year on, within one round trip
 * through model prices. STATIC_ANALYSIS loads the population into the job's store, converts its
 * prices, walks the year columns and hands each reference adult to project_unit_year, then
 * converts back and saves. The results pass from step to step in job.population, while one
 * ProjectionWork serves the whole run. Both conversions read the same uprating inputs, so they
 * must enclose the year loop as a pair, and the save must come last.
 */
#include "simulation/projection/static_analysis.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/grid/grid_queries.h"
#include "innovations/innovations.h"
#include "population/saved_population_header.h"
#include "population/saved_population_reader.h"
#include "population/saved_population_writer.h"
#include "population/simpop_adj.h"
#include "simulation/projection/project_unit_year.h"

namespace {

// What the two price conversions of the projection read: the price index,
// the state bounds of the grid and how the state pension enters them.
struct ProjectionUprating {
  UpratingInputs inputs;
  Array2<double> no_revaluation;  // for jobs whose pension state has no factors

  explicit ProjectionUprating(Job& job) {
    inputs.price_index = &job.derived.MacroYearSeries(6);
    inputs.first_series_year = job.derived.first_series_year;
    inputs.cp2_offset_mode = job.settings.pension_state_mode;
    const int ages = job.settings.age_count;
    // The job's factors are used only when they cover every age and at least 7 columns. Otherwise
    // a table of ones with the same reach takes their place, with at least one row even when there
    // are no ages.
    if (job.pension_revaluation_factors.extent(1) >= ages &&
        job.pension_revaluation_factors.extent(2) >= 7) {
      inputs.cp2_age_factors = &job.pension_revaluation_factors;
    } else {
      no_revaluation.resize(std::max(ages, 1), 7);
      no_revaluation.fill(1.0);
      // This points into the object itself, so a copy of the struct would still refer to the table
      // of the original.
      inputs.cp2_age_factors = &no_revaluation;
    }
    // The grid is captured as a pointer, so the job must outlive these inputs. The bounds of the
    // next age are computed as well and dropped.
    const StateGrid* grid = &job.state_grid;
    inputs.state_bounds = [grid](int age_idx, Vec1<double>& lower, Vec1<double>& upper) {
      Vec1<double> lower_next, upper_next;
      get_state_bounds_for_age(*grid, age_idx, lower, upper, lower_next, upper_next);
    };
  }
};

// The store arrays the projection writes for every unit must be there.
void check_projected_arrays(const Job& job, const ProjectionWork& work) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  if (o.IndirectTaxParameters(1) > 0.5 && !s.alc_dy.present())
    internal_error("indirect taxes are on but the population holds no indirect-tax arrays");
  if (s.user_tax.present() && work.user_tax_count > 0) {
    // With element 12 at 20 and two further outputs, `last` is 22: that passes when the tax call
    // gives 22 outputs and stops when it gives 21.
    const int last = nint(o.PolicyParameters(12)) + work.user_tax_count;
    if (s.user_tax.extent(3) < work.user_tax_count || last > job.settings.tax_output_count)
      fatal_stop(
          {format("PolicyParameters elements 12 (%g) and 13 (%g) give %d further tax "
                  "outputs up to output %d,",
                  o.PolicyParameters(12), o.PolicyParameters(13), work.user_tax_count, last),
           format("expected them within the %d outputs of the tax call and the %lld held",
                  job.settings.tax_output_count, static_cast<long long>(s.user_tax.extent(3)))});
  }
}

void project_year(Job& job, ProjectionWork& work, const ProjectionRoutines& routines, int column) {
  const PopulationStore& s = job.population;
  const int rows = job.settings.population_size;
  for (int row = 1; row <= rows; ++row) {
    // A unit is projected once, through the row whose person number equals the unit number. If
    // persons 2 and 3 form unit 2, only person 2 passes. Rows with an age of 0.5 or less are
    // skipped.
    if (s.age(row, column) > 0.5 && nint(s.psnno(row)) == nint(s.ben_unit(row, column)))
      project_unit_year(job, work, routines, row, column, rows);
  }
}

}  // namespace

ReferencePopulationBounds projected_population_bounds(const Job& job) {
  const PopulationStore& s = job.population;
  const int reference_year = job.settings.reference_year;
  ReferencePopulationBounds b;
  b.storage_flag = job.options.SimulationFrameOptions(7) < 0.5 ? 0 : 1;
  b.unit_count = std::max(job.settings.population_size, 0);
  b.first_year = reference_year - s.history_years;
  // The reference year is itself the first projected year, hence the -1: 2019 with one history
  // year and three projection years gives 2018 to 2021.
  b.last_year = reference_year + s.projection_years - 1;
  // This is the price year and not the local reference_year, because the store is back in those
  // prices when it is saved.
  b.reference_year = job.settings.loaded_reference_year;
  b.cross_section_year = job.settings.evolving_cross_section_year;
  return b;
}

void save_projected_population(Job& job) {
  const ReferencePopulationBounds bounds = projected_population_bounds(job);
  if (bounds.saved_years() != job.population.years_held)
    internal_error(format("the projected population holds %d years, its header the years %d to %d",
                          job.population.years_held, bounds.first_year, bounds.last_year));
  write_saved_population(job, bounds, false);
}

void STATIC_ANALYSIS(Job& job) { STATIC_ANALYSIS(job, projection_routines_of_events()); }

void STATIC_ANALYSIS(Job& job, const ProjectionRoutines& routines) {
  ProjectionWork work(job);

  int saved_last_year = 0;
  load_saved_population(job, job.settings.base_files_directory, job.settings.population_size,
                        saved_last_year);
  // This has to follow the load, since it looks at which arrays the store now holds.
  check_projected_arrays(job, work);

  // The reference population is in the prices of the year its header names
  // on line 5; the projection runs in model prices and weekly units.
  const int price_year = job.settings.loaded_reference_year;
  const int model_base_year = nint(job.options.ModelOptions(12));
  const ProjectionUprating uprating(job);
  SIMPOP_ADJ(job, uprating.inputs, price_year, model_base_year, 1);

  init_simulation_innovations(job);

  const int history_years = job.population.history_years;
  const int years_held = job.population.years_held;
  int year = job.settings.reference_year;
  // Columns up to history_years are converted and converted back but not recomputed. With one
  // history year and four years held, the loop covers columns 2 to 4.
  for (int column = history_years + 1; column <= years_held; ++column, ++year) {
    job.console().line(trim_right(format("simulating data for year %4d", year)));
    project_year(job, work, routines, column);
  }

  // The two years swap places and the direction turns to -1. With a price index of 1.0 in the data
  // year and 1.4 in the model year, a net income of 140 is saved as 100.
  SIMPOP_ADJ(job, uprating.inputs, model_base_year, price_year, -1);
  job.console().line("completed simulation of population - saving output");
  save_projected_population(job);
}
