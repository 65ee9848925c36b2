/*
 * Builds the job's state grid in stages: switches and ages give the candidate values, these are
 * assembled into axes, and the axes then yield the dimension count and state bounds of each age.
 * AXES_SU runs the whole sequence and stores the result in the job. A bound that is not finite
 * stops the program before the grid is stored or its description written.
 */
#include "decisions/axes_su.h"

#include <cmath>

#include "core/fatal.h"
#include "core/text.h"
#include "decisions/grid_assembly.h"
#include "decisions/grid_description_file.h"
#include "decisions/grid_points.h"
#include "decisions/grid_queries.h"
#include "decisions/outturn_feature_checks.h"

namespace {

// A bound the simulation clamps to must be a number: a training axis without
// points, for one, would give an infinite bound.
void check_state_bounds_finite(const StateBoundsOfAge& b, int age_in_years) {
  // Same order as the vectors below; the message picks its wording by the shared index.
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
  derived.wage_age_profile.resize(job.settings.age_count);
  derived.pension_lump_sum_factor = 0.0;
  return derived;
}

StateGrid build_state_grid(const Job& job, const StateGridDerivedInputs& derived) {
  const GridSwitches switches(job);
  const GridAges ages(job);
  const CandidateAxisValues values = compute_candidate_axis_values(job, switches, ages, derived);
  GridAssembly assembly = assemble_state_grid(job, switches, ages, values);

  StateGrid grid;
  // Must come before the moves below, which take the axes and candidate dimensions out of the
  // assembly.
  count_grid_points(assembly, job.run.mpi_task_count, ages, grid);
  grid.grid_axes = std::move(assembly.grid_axes);
  grid.candidate_dimension = std::move(assembly.candidate_dimension);
  const int age_count = grid.age_count();
  grid.active_dimension_count.resize(age_count);
  grid.state_bounds.resize(age_count);
  for (int age = 1; age <= age_count; ++age) {
    // A candidate present at this age may fill more than one dimension, so widths are summed
    // instead of candidates counted: widths 1 and 2 give 3.
    int taken = 0;
    for (int ci = 1; ci <= kGridCandidateCount; ++ci)
      if (grid.candidate_dimension(ci, age) > 0)
        taken += candidate_width(ages, static_cast<GridCandidate>(ci));
    grid.active_dimension_count(age) = taken;
    // Reads the grid under construction, so the axes, the candidate dimensions and this age's
    // dimension count have to be in place first.
    grid.state_bounds(age) = compute_state_bounds_of_age(job, switches, ages, grid, age);
    check_state_bounds_finite(grid.state_bounds(age), ages.age_in_years(age));
  }
  return grid;
}

void AXES_SU(Job& job) {
  refuse_unserved_outturn_features(job);
  // The previous grid is given up before the new one is built, so nothing called from the build
  // may rely on job.state_grid.
  job.state_grid.release();
  job.state_grid = build_state_grid(job, state_grid_derived_inputs(job));
  // One task writes the description, which keeps the tasks of a parallel run from writing the same
  // file at once.
  if (job.run.mpi_rank == 0)
    write_grid_description(job.run.grids_directory, job.state_grid.grid_axes);
}
