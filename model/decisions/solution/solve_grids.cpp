/*
 * Solves one slice of ages by backward induction, from the oldest age down. A `SliceSolution`
 * lives for one call and carries the slice's vectors, the position counters and the older age's
 * link and axes from age to age. The start settles where the first link comes from and restores
 * stored blocks before any age is solved, because solving overwrites part of them. Then for each
 * age the counters step down, the solver fills a table, and the table supplies both the vectors
 * and the next link. Saving comes last, while the vectors and the final link are still held.
 */
#include "decisions/solution/solve_grids.h"

#include <filesystem>
#include <new>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/solution/slice_files.h"

namespace {

using V = SolutionVector;

// Also ends a one-slice solve that finds an earlier solution still in the job, so the message does
// not always mean that memory ran out.
[[noreturn]] void stop_on_allocation() {
  fatal_stop({"Allocation error in solve_grids 1",
              "Consider increasing the Virtual Memory available to the system,",
              "dividing the grids into more components,", "or using a 64 bit version of the model"});
}

// The slice's vectors, each of its length in the slice and filled with the
// missing-value marker, so a block no age writes can never pass as a result.
GridSolution allocate_slice_vectors(const SolutionLayout& layout, const SlicePointCounts& counts) {
  GridSolution solution;
  try {
    for (int k = 1; k <= kSolutionVectorCount; ++k) {
      const auto v = static_cast<SolutionVector>(k);
      const std::int64_t length = vector_length(layout, counts, v);
      // A vector without points in this slice stays unallocated and its `exists` flag unset.
      if (length <= 0) continue;
      solution.vector(v).resize(length);
      solution.vector(v).fill(kMissingResult);
      solution.exists[static_cast<std::size_t>(k - 1)] = true;
    }
  } catch (const std::bad_alloc&) {
    stop_on_allocation();
  } catch (const std::length_error&) {
    // `std::length_error` is not a `std::bad_alloc`, so it needs its own handler to reach the same
    // stop.
    stop_on_allocation();
  }
  return solution;
}

std::vector<GridAxisRecord> age_axes(const StateGrid& grid, int age_idx) {
  const int count = grid.active_dimension_count(age_idx);
  std::vector<GridAxisRecord> axes(static_cast<std::size_t>(count));
  collect_active_grid_dimensions(grid, count, axes.data(), age_idx);
  return axes;
}

// The five position counters: each block goes right after its counter.
struct PositionCounters {
  // Holds the number of entries before the current block, so point p goes to entry counter + p.
  // For ages with 2, 1, 2 and 1 points the first counter starts at 6 and steps to 5, 3, 2 and 0:
  // the oldest age fills entry 6, the youngest entries 1 and 2.
  std::array<std::int64_t, 5> at{};
  std::int64_t& operator()(int k) { return at[static_cast<std::size_t>(k - 1)]; }

  // Moves every counter below the block of an age whose vectors it places.
  void step_below(const SolutionLayout& layout, int age_idx, std::int64_t points) {
    (*this)(1) -= points;
    // A vector absent at this age has no block here, so its counter must stay; moving it would
    // shift its blocks at the younger ages.
    for (V v : {V::kEmploymentFirst, V::kContribution, V::kTraining, V::kPensionReceipt})
      if (layout.present_at_index(v, age_idx)) (*this)(point_count_index(v)) -= points;
  }
};

// The link of the age at the counters' blocks, from the stored vectors.
ValueFunctionLink link_from_stored_block(const GridSolution& solution, PositionCounters& positions,
                                         std::int64_t points, int columns) {
  // Right only while the first counter stands at the block of the age wanted. `columns` must not
  // exceed 3, the length of the source list.
  ValueFunctionLink link;
  link.values.resize(points, columns);
  const V sources[] = {V::kValue, V::kFirstFurtherValue, V::kSecondFurtherValue};
  for (int col = 1; col <= columns; ++col) {
    const Vec1<double>& stored = solution.vector(sources[col - 1]);
    for (std::int64_t p = 1; p <= points; ++p) link.values(p, col) = stored(positions(1) + p);
  }
  return link;
}

class SliceSolution {
 public:
  SliceSolution(Job& job, const SliceCall& call)
      : job_(job),
        grid_(job.state_grid),
        call_(call),
        layout_(solution_layout(job)),
        form_(grid_file_form(job.options)),
        slice_count_(nint(job.options.GridOptions(6))),
        age_count_(job.settings.age_count),
        columns_(value_link_columns(job.options)) {
    // The oldest slice also takes the ages left over by the division: 80 ages in 3 slices of 26
    // give it the indices 53 to 80, where 3 x 26 would end at 78.
    top_ = call.slice == slice_count_ ? age_count_ : call.ages_per_slice * call.slice;
    first_of_slice_ = (call.slice - 1) * call.ages_per_slice + 1;
  }

  void run(const AgeSolver& solve_age, int& limited_switch) {
    const bool one_slice = job_.options.GridOptions(6) < 1.5;
    if (one_slice && job_.grid_solution.allocated()) stop_on_allocation();
    solution_ = allocate_slice_vectors(layout_, call_.point_counts);
    // The totals put the counters at the end of the vectors, and the blocks are then placed
    // backwards from there.
    positions_.at = call_.point_counts.counts;
    start(limited_switch);
    if (call_.highest == age_count_ && progress_on())
      console().line("Preliminaries completed in" + stopwatch_interval_text(job_.run.stopwatch));
    for (int age_idx = call_.highest; age_idx >= call_.lowest; --age_idx) solve_one_age(solve_age, age_idx);
    // Cleared in the caller's variable, so that a next call made with it takes its link from the
    // older slice instead of restoring its own file.
    limited_switch = 0;
    save();
    if (one_slice) {
      // Released only after the save, since the slice file holds these two vectors as well.
      solution_.release(V::kFirstFurtherValue);
      solution_.release(V::kSecondFurtherValue);
      job_.grid_solution = std::move(solution_);
    }
  }

 private:
  Console& console() { return job_.console(); }
  bool progress_on() const { return job_.settings.progress_messages_on == 1 && job_.run.mpi_rank == 0; }
  const std::filesystem::path& grids() const { return job_.run.grids_directory; }
  std::int64_t points(int age_idx) const { return grid_.points_per_age(age_idx); }

  void start(int limited_switch) {
    const int h = call_.highest;
    bool restored = false;
    if (h >= age_count_) {
      // No age lies above the oldest one, so a single default axis record takes the place of the
      // older age's axes.
      link_ = terminal_value_function_link(job_.options);
      next_axes_.assign(1, GridAxisRecord{});
    } else {
      next_axes_ = age_axes(grid_, h + 1);
      const std::int64_t next_points = points(h + 1);
      // With the switch at 1 and `h` below the slice's top, the link has to come from an age
      // inside this same slice, so the older slice's files are of no use.
      const bool from_older_slice = limited_switch == 0 || (limited_switch == 1 && h >= top_);
      // Tested before the link file road, because `save` writes no link file when each slice holds
      // one age.
      if (slice_count_ == age_count_) {
        link_ = read_link_from_one_age_slice(slice_file_path(grids(), call_.slice + 1, form_), form_,
                                             layout_, h + 1, next_points, columns_,
                                             grid_.grid_axes);
      } else if (slice_count_ > age_count_) {
        internal_error(format("the job has %d grid slices for %d ages", slice_count_, age_count_));
      } else if (from_older_slice) {
        link_ = read_link_file(link_file_path(grids(), call_.slice + 1, form_), form_, next_points,
                               columns_, grid_.grid_axes);
      } else {
        restore_slice_file(slice_file_path(grids(), call_.slice, form_), form_, solution_,
                           grid_.grid_axes);
        restored = true;
        // Brings the counters from the totals down to the block of age h + 1, which supplies the
        // link. In a slice of ages with 2 and 1 points where only the younger is solved, the first
        // counter goes from 3 to 2 and the link is read from entry 3.
        for (int age_idx = top_; age_idx > h; --age_idx)
          positions_.step_below(layout_, age_idx, points(age_idx));
        link_ = link_from_stored_block(solution_, positions_, next_points, columns_);
      }
    }
    // A call that stops above the slice's youngest age leaves the blocks below
    // it unsolved: keep the stored results there when the slice was stored
    // before, else the missing-value marker.
    if (!restored && call_.lowest > first_of_slice_) {
      // Must happen before the solve, so that new results overwrite the restored ones and not the
      // reverse.
      const auto stored = slice_file_path(grids(), call_.slice, form_);
      if (std::filesystem::exists(stored))
        restore_slice_file(stored, form_, solution_, grid_.grid_axes);
    }
  }

  void solve_one_age(const AgeSolver& solve_age, int age_idx) {
    const std::vector<GridAxisRecord> current_axes = age_axes(grid_, age_idx);
    const std::int64_t p = points(age_idx);
    // Must come before `gather`, which writes just past the counters.
    positions_.step_below(layout_, age_idx, p);
    GridResultMatrix results;
    results.columns = result_columns(layout_, age_idx);
    results.values.resize(p, results.columns.count);

    const TaskPointRanges& ranges = grid_.task_point_ranges;
    const int task = job_.run.mpi_rank + 1;
    const std::int64_t share = ranges.point_count(task, age_idx);
    if (share > 0) {
      std::int64_t first_row = 0, end_row = 0;
      const AgeSolverInputs inputs{link_, next_axes_, current_axes};
      solve_age(job_, inputs, results, age_idx, ranges.first_cell(task, age_idx),
                ranges.last_cell(task, age_idx), first_row, end_row);
      const std::int64_t offset = ranges.point_offset(task, age_idx);
      // The solver reports its rows as a zero-based range with an exclusive end: a share of 2
      // points at offset 0 must come back as 0 and 2.
      if (first_row != offset || end_row != offset + share)
        fatal_stop({"Error in co-ordinating MPI nodes"});
    }
    gather(results, p);

    // The link and axes may change only now, after the solver has read those of the older age.
    // They change together, since both must describe the same age.
    next_axes_ = current_axes;
    link_.values.resize(p, columns_);
    const int c = results.columns.count;
    // Present columns keep the order of the vectors, so the two further value components, when
    // present, are the last two: of 6 columns, 5 and 6. A link of one column uses the first entry
    // only.
    const int source_columns[] = {1, c - 1, c};
    for (int col = 1; col <= columns_; ++col)
      for (std::int64_t point = 1; point <= p; ++point)
        link_.values(point, col) = results.values(point, source_columns[col - 1]);

    if (progress_on())
      console().line(format("completed calculating solution for age %3d in",
                            layout_.model_age(age_idx)) +
                     stopwatch_interval_text(job_.run.stopwatch));
  }

  // The j-th present column fills the block of the j-th present vector.
  void gather(const GridResultMatrix& results, std::int64_t p) {
    for (int k = 1; k <= kSolutionVectorCount; ++k) {
      const auto v = static_cast<SolutionVector>(k);
      const int col = results.columns.column(v);
      if (col == 0) continue;
      Vec1<double>& target = solution_.vector(v);
      // Vectors can share a counter, so it is looked up for each vector and not moved here.
      const std::int64_t before = positions_(point_count_index(v));
      for (std::int64_t point = 1; point <= p; ++point) target(before + point) = results.values(point, col);
    }
  }

  void save() {
    if (job_.run.mpi_rank != 0) return;
    const bool several_slices = job_.options.GridOptions(6) > 1.5;
    if (!several_slices && job_.settings.save_grids_flag != 1) return;
    write_slice_file(slice_file_path(grids(), call_.slice, form_), form_, solution_,
                     grid_.grid_axes);
    // The link of the slice's youngest age, for the next younger slice; with
    // one age per slice that slice reads this slice's own file instead. A
    // limited call that stops above the youngest age keeps the stored link:
    // the younger slice needs the youngest age's values, not those of the
    // last age this call solved.
    if (several_slices && slice_count_ < age_count_ && call_.lowest <= first_of_slice_)
      write_link_file(link_file_path(grids(), call_.slice, form_), form_, link_, grid_.grid_axes);
  }

  Job& job_;
  const StateGrid& grid_;
  // A reference, so the caller's `SliceCall` must outlive this object.
  const SliceCall& call_;
  const SolutionLayout layout_;
  const GridFileForm form_;
  const int slice_count_;
  const int age_count_;
  const int columns_;
  // Age indices, from 1, of the slice's oldest and youngest age, whether or not this call solves
  // them.
  int top_ = 0;
  int first_of_slice_ = 0;

  GridSolution solution_;
  PositionCounters positions_;
  // Belongs to the age just above the one solved next, as `next_axes_` does; after the loop it is
  // that of the last age solved, which is what `save` stores.
  ValueFunctionLink link_;
  std::vector<GridAxisRecord> next_axes_;
};

}  // namespace

// The lap brings the total up to date before the difference is taken, and the mark is set last so
// that the next interval starts here. The total is in minutes, hence the factor 60.
std::string stopwatch_interval_text(RunStopwatch& stopwatch) {
  const double before = stopwatch.total_minutes;
  lap_run_stopwatch(stopwatch);
  const double seconds = (stopwatch.total_minutes - before) * 60.0;
  set_run_stopwatch_mark(stopwatch);
  return interval_text(seconds);
}

// The limit applies to the unrounded seconds: 998.9 stays in seconds, while 999.0 becomes 999 / 60
// = 16.65 minutes.
std::string interval_text(double seconds) {
  if (seconds < 999.0) return format_timing_number(seconds) + " seconds.";
  return format_timing_number(seconds / 60.0) + " minutes.";
}

// The working state goes with the temporary; what remains is the files and, for one slice, the
// solution moved into the job.
void solve_grids(Job& job, const AgeSolver& solve_age, const SliceCall& call, int& limited_switch) {
  SliceSolution(job, call).run(solve_age, limited_switch);
}
