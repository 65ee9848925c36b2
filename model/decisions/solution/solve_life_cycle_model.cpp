/*
 * Sets up and runs the backward solution over slices of age indices, from the highest index to the
 * lowest. A full run first settles the slicing through the resource check, while a limited
 * analysis takes the slicing as it stands and trims it to its own ages. One SliceCall is reused
 * for the whole loop, so its bounds and point counts must be reset before each call of
 * solve_grids. The services come from the job's run, or from the model's defaults.
 */
#include "decisions/solution/solve_life_cycle_model.h"

#include <algorithm>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/solution/solution_resources.h"
#include "decisions/solution/solve_grids.h"
#include "decisions/solution/tm_grid_cal.h"

namespace {

// Runs the resource check until it is done; the slicing follows every raise.
SliceSplit checked_slicing(Job& job, const SolutionServices& services) {
  SliceSplit split = slice_split(job);
  if (!(job.options.ModelOptions(42) > 0.5)) return split;
  int pass_state = kResourceCheckFirst;
  while (pass_state != kResourceCheckDone) {
    // The loop ends when pass_state reaches kResourceCheckDone, and each pass is given the split
    // made after the pass before it.
    check_solution_resources(job, services, split.ages_per_slice, split.slice_count, pass_state);
    split = slice_split(job);
  }
  return split;
}

struct LimitedAges {
  int upper = 0, lower = 0;  // age indices
};

LimitedAges limited_analysis_ages(const Job& job) {
  const JobOptions& o = job.options;
  const int first_age = nint(o.ModelOptions(6));
  const int last_age = nint(o.ModelOptions(7));
  // Ages become 1-based indices: with a first age of 20, age 40 gives 40 - 20 + 1 = 21.
  LimitedAges ages{nint(o.ModelOptions(24) - o.ModelOptions(6) + 1),
                   nint(o.ModelOptions(25) - o.ModelOptions(6) + 1)};
  if (ages.lower < 1 || ages.upper > job.settings.age_count || ages.lower > ages.upper)
    fatal_stop({format("the limited analysis from age %d down to age %d (ModelOptions elements 24 "
                       "and 25) must lie within the ages %d to %d of the life course",
                       nint(o.ModelOptions(24)), nint(o.ModelOptions(25)), first_age, last_age)});
  return ages;
}

// Integer division rounded up, for positive b: 23 ages at 10 per slice give (23 + 10 - 1) / 10 =
// 3.
int ceiling_ratio(int a, int b) { return (a + b - 1) / b; }

}  // namespace

const SolutionServices& model_solution_services() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const SolutionServices services{TM_GRID_CAL, query_system_memory};
  return services;
}

const SolutionServices& solution_services_of(const Job& job) {
  return job.run.solution_services ? *job.run.solution_services : model_solution_services();
}

void solve_life_cycle_model(Job& job) {
  solve_life_cycle_model(job, solution_services_of(job));
}

void solve_life_cycle_model(Job& job, const SolutionServices& services) {
  const int age_count = job.settings.age_count;
  if (age_count < 1) return;
  check_grid_slice_count(job);
  int limited_switch = nint(job.options.ModelOptions(23));
  const bool limited = limited_switch == 1;
  const SliceSplit split = limited ? slice_split(job) : checked_slicing(job, services);
  const int n = split.ages_per_slice;
  const int slice_count = split.slice_count;
  const SolutionLayout layout = solution_layout(job);
  const Vec1<std::int64_t>& points = job.state_grid.points_per_age;

  int first_slice = slice_count, lowest_slice = 1, lowest_age = 1;
  SliceCall call;
  call.ages_per_slice = n;
  if (!limited) {
    call.highest = age_count;
    call.lowest = split.first_age(slice_count);
    call.point_counts = slice_point_counts(layout, points, call.lowest, call.highest);
  } else {
    const LimitedAges ages = limited_analysis_ages(job);
    // The cap matters for ages beyond slice_count * n, which belong to the top slice: with n = 10
    // and 4 slices, index 43 gives 5 and is cut to 4.
    first_slice = std::min(ceiling_ratio(ages.upper, n), slice_count);
    lowest_slice = std::min(ceiling_ratio(ages.lower, n), slice_count);
    lowest_age = ages.lower;
    call.highest = ages.upper;
    call.lowest = std::max(split.first_age(first_slice), ages.lower);
    // The point counts span the whole slice even where the limited ages cover part of it, so they
    // can reach beyond call.lowest and call.highest.
    call.point_counts = slice_point_counts(layout, points, split.first_age(first_slice),
                                           split.last_age(first_slice, age_count));
  }
  for (int slice = first_slice; slice >= lowest_slice; --slice) {
    call.slice = slice;
    solve_grids(job, services.solve_age, call, limited_switch);
    // Leaves before the next call is set up, since below slice 1 there is no slice to ask for.
    if (slice == lowest_slice) break;
    // Slices below the top one end at a multiple of n: after slice 3 with n = 10, the next highest
    // index is 20.
    call.highest = (slice - 1) * n;
    call.lowest = std::max(split.first_age(slice - 1), lowest_age);
    call.point_counts = slice_point_counts(layout, points, split.first_age(slice - 1), call.highest);
  }

  if (job.settings.progress_messages_on == 1) {
    RunStopwatch& stopwatch = job.run.stopwatch;
    lap_run_stopwatch(stopwatch);
    job.console().line("completed full grid calculation in" +
                       format_elapsed_total(stopwatch.total_minutes));
    set_run_stopwatch_mark(stopwatch);
  }
}

bool grid_solution_in_memory(const Job& job) { return job.grid_solution.allocated(); }
void release_grid_solution(Job& job) { job.grid_solution.release(); }
