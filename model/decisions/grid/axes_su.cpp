#include "decisions/grid/axes_su.h"

#include <cmath>
#include <cstdint>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/grid/grid_assembly.h"
#include "decisions/grid/grid_description_file.h"
#include "decisions/grid/grid_points.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/grid/outturn_feature_checks.h"

namespace {

// A bound the simulation clamps to must be a number: a training axis without
// points, for one, would give an infinite bound.
void check_state_bounds_finite(const StateBoundsOfAge& b, int age_in_years) {
  static constexpr const char* kVector[] = {"lower", "upper", "next-age lower", "next-age upper"};
  const std::array<double, kStateBoundSlots>* vectors[] = {&b.lower_now, &b.upper_now,
                                                           &b.lower_next, &b.upper_next};
  for (int v = 0; v < 4; ++v)
    for (int slot = 1; slot <= kStateBoundSlots; ++slot) {
      const double x = (*vectors[v])[slot - 1];
      if (std::isfinite(x)) continue;
      fatal_stop({format("the state grid gives state variable %d at age %d the %s bound %g:", slot,
                         age_in_years, kVector[v], x),
                  "please check the grid settings of the job file"});
    }
}

}  // namespace

StateGridDerivedInputs state_grid_derived_inputs(const Job& job) {
  StateGridDerivedInputs derived;
  const int age_count = job.settings.age_count;
  derived.wage_age_profile.resize(age_count);
  derived.pension_lump_sum_factor = 0.0;
  const DerivedParameters& d = job.derived;
  if (!d.job_arrays_allocated) return derived;

  // The wage age profile is the first birth cohort's column of the employees'
  // wage factors of singles (the cohort view of WageFactorProfiles 1), the
  // widest group the derivation builds.
  const Array2<double>& wage = d.DecisionWageFactors(1);
  // A table shorter than the grid's ages is left short, so that the grid
  // stops naming the age it lacks.
  if (!wage.empty()) {
    derived.wage_age_profile.resize(wage.extent(1));
    for (std::int64_t j = 1; j <= wage.extent(1); ++j) derived.wage_age_profile(j) = wage(j, 1);
  }

  // The lump sum added to wealth at the earliest take-up age is valued with
  // the annuity factor the first cohort meets at that age (the cohort view of
  // AgeYearDemographicProfiles 2). An age outside the model's ages never
  // reaches the wealth rule that reads it, so it keeps 0.
  const Array2<double>& annuity = d.DecisionDemographicProfiles(2);
  const int row = job.settings.earliest_pension_age - nint(job.options.ModelOptions(6)) + 1;
  if (!annuity.empty() && row >= 1 && row <= annuity.extent(1) && annuity.extent(2) >= 1)
    derived.pension_lump_sum_factor = annuity(row, 1);
  return derived;
}

StateGrid build_state_grid(const Job& job, const StateGridDerivedInputs& derived) {
  const GridSwitches switches(job);
  const GridAges ages(job);
  const CandidateAxisValues values = compute_candidate_axis_values(job, switches, ages, derived);
  GridAssembly assembly = assemble_state_grid(job, switches, ages, values);

  StateGrid grid;
  count_grid_points(assembly, job.run.mpi_task_count, ages, grid);
  grid.grid_axes = std::move(assembly.grid_axes);
  grid.candidate_dimension = std::move(assembly.candidate_dimension);
  const int age_count = grid.age_count();
  grid.active_dimension_count.resize(age_count);
  grid.state_bounds.resize(age_count);
  for (int age = 1; age <= age_count; ++age) {
    int taken = 0;
    for (int ci = 1; ci <= kGridCandidateCount; ++ci)
      if (grid.candidate_dimension(ci, age) > 0)
        taken += candidate_width(ages, static_cast<GridCandidate>(ci));
    grid.active_dimension_count(age) = taken;
    grid.state_bounds(age) = compute_state_bounds_of_age(job, switches, ages, grid, age);
    check_state_bounds_finite(grid.state_bounds(age), ages.age_in_years(age));
  }
  return grid;
}

void AXES_SU(Job& job) {
  refuse_unserved_outturn_features(job);
  job.state_grid.release();
  job.state_grid = build_state_grid(job, state_grid_derived_inputs(job));
  if (job.run.mpi_rank == 0)
    write_grid_description(job.run.grids_directory, job.state_grid.grid_axes);
}
