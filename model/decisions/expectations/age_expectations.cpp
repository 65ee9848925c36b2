/*
 * Prepares the expectations of one age and can run that preparation over the whole grid as a
 * check. The next age's axes are found before the arrays are allocated, because their number sizes
 * them.
 */
#include "decisions/expectations/age_expectations.h"

#include "core/nint.h"

void prepare_age_expectations(const Job& job, const ExpectationSettings& settings,
                              const StateGrid& grid, int age_index, AgeExpectations& ax,
                              AgeAxes& axes) {
  // Callers reuse one object across ages, so the previous age's contents are cleared first.
  ax = AgeExpectations{};
  // The age is set up for the first cohort position; each cell derives its own.
  ax.period = derive_period_state(job, age_index, 1.0);
  const int age = ax.period.age;
  axes.current = active_axes_of_age(grid, age_index);
  // Either limit ends the horizon; the grid test also keeps the lookup of age_index + 1 within the
  // grid's ages.
  const bool last_age = age >= nint(job.options.ModelOptions(7)) || age_index >= grid.age_count();
  axes.next = last_age ? std::vector<GridAxisRecord>{} : active_axes_of_age(grid, age_index + 1);
  init_expectation_quadrature(job, age, ax.quadrature);
  alloc_expectation_arrays(job, settings, age, static_cast<int>(axes.next.size()), ax.channels,
                           ax.tables);
  set_outcome_dimensions(job, settings, ax.period, axes.current, axes.next, ax.channels, ax.layout,
                         &grid, age_index);
}

void check_expectations_against_grid(const Job& job, const StateGrid& grid) {
  const ExpectationSettings settings = expectation_settings_from_job(job);
  AgeExpectations ax;
  AgeAxes axes;
  for (int age_index = grid.age_count(); age_index >= 1; --age_index)
    prepare_age_expectations(job, settings, grid, age_index, ax, axes);
}
