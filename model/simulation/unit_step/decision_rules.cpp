#include "simulation/unit_step/decision_rules.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/solution/slice_files.h"
#include "decisions/solution/solution_layout.h"

namespace {

using V = SolutionVector;

// The simulation reads the value, consumption and the seven decision vectors;
// the further value components that may follow them in a slice file are the
// solver's own.
constexpr int kSimulatedVectorCount = 9;

struct SliceFrame {
  int slice_count = 1;     // S
  int ages_per_slice = 1;  // a
};

SliceFrame slice_frame(const Job& job) {
  const double slices = job.options.GridOptions(6);
  const int age_count = job.settings.age_count;
  SliceFrame f;
  f.slice_count = nint(slices);
  f.ages_per_slice = slices > 0.0 ? static_cast<int>(age_count / slices) : 0;
  if (f.slice_count < 1 || f.ages_per_slice < 1)
    fatal_stop({"GridOptions element 6 asks for " + std::to_string(slices) + " slices of the " +
                    std::to_string(age_count) + " ages of the life course",
                "expected at least one slice and at most one slice per age"});
  return f;
}

int first_age_of_slice(const SliceFrame& f, int k) { return (k - 1) * f.ages_per_slice + 1; }
int last_age_of_slice(const Job& job, const SliceFrame& f, int k) {
  return k == f.slice_count ? job.settings.age_count : k * f.ages_per_slice;
}

// Index of the five section offsets that vector v moves: one for value,
// consumption, risky share and saving contribution, one for the employment
// pair, and one each for contribution rate, training and take-up.
int offset_index(V v) { return point_count_index(v); }

template <typename F>
void with_allocation(const char* message, F&& allocate) {
  try {
    allocate();
  } catch (const std::bad_alloc&) {
    fatal_stop({message});
  }
}

void release_active_vectors(ActiveSliceSolution& active) {
  active.vectors.release();
  active.sections.fill(nullptr);
}

// active_dimension_count, current_axis_records and active_grid_points of the age.
void describe_age(const Job& job, ActiveSliceSolution& active, int age_index) {
  const StateGrid& grid = job.state_grid;
  if (age_index < 1 || age_index > grid.age_count())
    fatal_stop({"the decision rules are asked for age index " + std::to_string(age_index),
                "expected an age index within the " + std::to_string(grid.age_count()) +
                    " ages of the state grid",
                kContactSupport});
  int dimensions = 0;
  for (int d = 1; d <= grid.dimension_count(); ++d)
    if (grid.grid_axes(age_index, 1, d) > 0.1) ++dimensions;
  active.active_dimension_count = dimensions;
  const auto records = static_cast<std::size_t>(std::max(grid.dimension_count(), 1));
  if (active.current_axis_records.size() != records) active.current_axis_records.resize(records);
  collect_active_grid_dimensions(grid, static_cast<int>(records),
                                 active.current_axis_records.data(), age_index);
  active.active_grid_points = grid.points_per_age(age_index);
}

// The vectors of the age, each of the age's points, those absent at the age left out.
void allocate_active_vectors(const SolutionLayout& layout, ActiveSliceSolution& active,
                             int age_index, const char* message) {
  with_allocation(message, [&] {
    for (int k = 1; k <= kSimulatedVectorCount; ++k) {
      const auto v = static_cast<V>(k);
      if (!layout.present_at_index(v, age_index)) continue;
      active.vectors.vector(v).resize(active.active_grid_points);
      active.vectors.exists[static_cast<std::size_t>(k - 1)] = true;
    }
  });
}

void read_slice_file(const Job& job, int slice, GridSolution& target) {
  const GridFileForm form = grid_file_form(job.options);
  const std::filesystem::path file = slice_file_path(job.run.grids_directory, slice, form);
  const SliceReadOutcome outcome =
      read_slice_vectors(file, form, target, job.state_grid.grid_axes, kSimulatedVectorCount);
  if (!outcome.opened)
    fatal_stop({form == GridFileForm::kText ? "problem opening grids file (1)"
                                            : "problem opening grids file (2)",
                file.string()});
  if (outcome.status == 0) return;
  const std::string wanted =
      std::to_string(target.vector(static_cast<V>(outcome.failed_vector)).size());
  if (outcome.status > 0)
    fatal_stop({"Error in reading grid results 4 - check code",
                file.string() + ": vector " + std::to_string(outcome.failed_vector) +
                    " holds a value that is not a finite number (value " +
                    std::to_string(outcome.failed_value) + " of the file); expected " + wanted +
                    " finite numbers"});
  fatal_stop({"Insufficient data to fill grid results 4",
              file.string() + ": the file ends inside vector " +
                  std::to_string(outcome.failed_vector) + ", which needs " + wanted + " values"});
}

// Step 2 of a slice boundary; true when the age is complete (a single-age
// slice read straight into the active vectors).
bool load_slice(Job& job, SimulationWork& work, const DecisionRulePassState& pass,
                const SliceFrame& f, int slice) {
  const JobOptions& o = job.options;
  const SolutionLayout layout = solution_layout(job);
  const int first = first_age_of_slice(f, slice), last = last_age_of_slice(job, f, slice);
  const bool single_age = first == last;
  DecisionRuleSlices& held = work.slices;
  held.held_slice = slice;

  const SlicePointCounts counts =
      slice_point_counts(layout, job.state_grid.points_per_age, first, last);
  for (int k = 1; k <= 5; ++k)
    held.section_offsets[static_cast<std::size_t>(k - 1)] = pass.direction > 0 ? 0 : counts(k);

  const bool single_slice = o.GridOptions(6) < 1.5;
  bool skip = single_slice && (pass.trial > 1 || pass.forward_iteration > 1 ||
                               o.ModelOptions(28) > 0.5 || !pass.first_period_of_sweep);
  // The backward pass ended on slice 1, which is still held.
  if (pass.direction > 0 && work.age_index == 1 && pass.forward_iteration == 1 &&
      pass.first_period_of_sweep && pass.backward_pass_ran)
    skip = true;
  // A skipped read relies on rules still held: the solution in memory or
  // the slice read before. Once a simulation has released them, a later one
  // of the same job reads the slice file instead.
  const bool in_memory = job.grid_solution.has(V::kValue);
  const bool held_before =
      single_age ? work.decisions.vectors.has(V::kValue) : held.copy.has(V::kValue);
  if (skip && (in_memory || held_before)) {
    // A single-age slice keeps the active vectors it was read into, unless
    // the rules are in memory, from which the age is cut as any other.
    return single_age && !in_memory;
  }

  ActiveSliceSolution& active = work.decisions;
  if (single_age) {
    release_active_vectors(active);
    describe_age(job, active, work.age_index);
    allocate_active_vectors(layout, active, work.age_index,
                            "Allocation error in generating population 3");
    read_slice_file(job, slice, active.vectors);
    return true;
  }
  held.copy.release();
  with_allocation("Allocation error in generating population 3", [&] {
    for (int k = 1; k <= kSimulatedVectorCount; ++k) {
      const auto v = static_cast<V>(k);
      const std::int64_t length = vector_length(layout, counts, v);
      if (length <= 0) continue;
      held.copy.vector(v).resize(length);
      held.copy.exists[static_cast<std::size_t>(k - 1)] = true;
    }
  });
  read_slice_file(job, slice, held.copy);
  return false;
}

// The vectors the age has, each to be viewed in the rules held: the values of
// an age read alone before are let go.
void mark_present_vectors(const SolutionLayout& layout, ActiveSliceSolution& active,
                          int age_index) {
  for (int k = 1; k <= kSimulatedVectorCount; ++k) {
    const auto v = static_cast<V>(k);
    if (active.vectors.has(v) || active.vectors.vector(v).size() > 0) active.vectors.release(v);
    active.sections[static_cast<std::size_t>(k - 1)] = nullptr;
    active.vectors.exists[static_cast<std::size_t>(k - 1)] = layout.present_at_index(v, age_index);
  }
}

// Step 4: the section of the current age, viewed in the rules in memory or
// the slice copies.
void cut_age_section(Job& job, SimulationWork& work, int direction) {
  const SolutionLayout layout = solution_layout(job);
  ActiveSliceSolution& active = work.decisions;
  with_allocation("Allocation error in generating population 4",
                  [&] { describe_age(job, active, work.age_index); });
  mark_present_vectors(layout, active, work.age_index);
  const GridSolution& source =
      job.grid_solution.has(V::kValue) ? job.grid_solution : work.slices.copy;
  const std::int64_t n = active.active_grid_points;
  // The vectors of one offset group hold their ages' sections at the same
  // positions, so a group's offset moves once per age, when the group exists
  // at the age.
  std::array<std::int64_t, 5>& offsets = work.slices.section_offsets;
  std::array<bool, 5> group_present{};
  for (int k = 1; k <= kSimulatedVectorCount; ++k) {
    const auto v = static_cast<V>(k);
    if (!active.vectors.has(v)) continue;
    const auto g = static_cast<std::size_t>(offset_index(v) - 1);
    group_present[g] = true;
    const std::int64_t start = direction < 0 ? offsets[g] - n : offsets[g];
    const Vec1<double>& from = source.vector(v);
    if (!source.has(v) || start < 0 || start + n > from.size())
      fatal_stop(
          {"the decision rules held for slice " + std::to_string(work.slices.held_slice) +
               " give vector " + std::to_string(k) + " " + std::to_string(from.size()) + " values",
           "expected values " + std::to_string(start + 1) + " to " + std::to_string(start + n) +
               " for age index " + std::to_string(work.age_index),
           kContactSupport});
    active.sections[static_cast<std::size_t>(k - 1)] = from.data() + start;
  }
  for (std::size_t g = 0; g < offsets.size(); ++g)
    if (group_present[g]) offsets[g] += direction < 0 ? -n : n;
}

}  // namespace

void start_decision_rule_pass(Job& job, SimulationWork& work, int direction) {
  const SliceFrame f = slice_frame(job);
  work.slices.held_slice = direction > 0 ? 0 : f.slice_count + 1;
}

void set_up_age_decision_rules(Job& job, SimulationWork& work, const DecisionRulePassState& pass) {
  const SliceFrame f = slice_frame(job);
  const int i = work.age_index;
  const int k = work.slices.held_slice;
  int enter = 0;
  if (pass.direction > 0) {
    if (i == f.ages_per_slice * k + 1 && k < f.slice_count) enter = k + 1;
  } else if (i == f.ages_per_slice * (k - 1) || i == job.settings.age_count) {
    enter = k - 1;
  }
  if (enter > 0 && load_slice(job, work, pass, f, enter)) return;
  cut_age_section(job, work, pass.direction);
}

void release_decision_rules(Job& job, SimulationWork& work) {
  release_active_vectors(work.decisions);
  work.decisions.current_axis_records.clear();
  work.decisions.active_grid_points = 0;
  work.decisions.active_dimension_count = 0;
  if (job.grid_solution.allocated())
    job.grid_solution.release();
  else
    work.slices.copy.release();
  work.slices.held_slice = 0;
  work.slices.section_offsets.fill(0);
}
