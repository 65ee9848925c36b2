// The value function that the bundled UK job (examples/uk) solves, read back
// from its slice file as the simulation and the compensating variations read
// it: at the grid's nodes it does not fall with wealth in any cell at any age,
// and interpolated (INT_DISGRID with the job's method) between a cell's first
// two wealth nodes it does not fall either, from the lowest wealth on in
// steps of a small fraction of a weekly money unit. Young units without
// wealth sit on the first wealth node, where a few weekly units are a small
// share of the wealth step. An axis may be spaced in levels or in the log of
// the level and its shift (GridOptions): the states are levels either way.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/nint.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/solution/slice_files.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "numerics/grid_lookup_unit.h"
#include "numerics/health_pairs.h"
#include "testing/example_root.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

TEST(ExampleValueFunction, RisesWithWealthAtTheNodesAndBetweenTheFirstTwo) {
  TempRoot root;
  copy_example_root(fs::path(EXAMPLES_DIR) / "uk", root);
  const fs::path book = root.path() / "Job File1";
  set_job_table_cell(book, column::ModelOptions, 29, 0);  // solve, no simulation
  set_job_table_cell(book, column::GridOptions, 19, 1);   // slice files of 8-byte reals
  for (int element : {1, 25, 34, 41, 55, 56, 73})  // and no analyses of a population
    set_job_table_cell(book, column::AnalysisOptions, element, 0);
  {
    std::ostringstream out;
    std::istringstream in;
    ::Run run(out, in, root.path());
    ASSERT_EQ(run_all_jobs(run), 0) << out.str();
  }

  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  Job job(run);
  load_job(job, "Job File1", kFirstLoad, false);
  AXES_SU(job);
  const StateGrid& grid = job.state_grid;
  ASSERT_EQ(nint(job.options.GridOptions(6)), 1) << "one slice";
  ASSERT_EQ(nint(job.options.SolverOptions(1)), 2) << "multilinear interpolation";

  // The value vector of the one slice, every age from the youngest.
  std::int64_t total = 0;
  for (int q = 1; q <= grid.age_count(); ++q) total += grid.points_per_age(q);
  const GridFileForm form = grid_file_form(job.options);
  GridSolution& solution = job.grid_solution;
  Vec1<double>& values = solution.vector(SolutionVector::kValue);
  values.resize(total);
  solution.exists[vector_number(SolutionVector::kValue) - 1] = true;
  const SliceReadOutcome read =
      read_slice_vectors(slice_file_path(run.grids_directory, 1, form), form, solution,
                         grid.grid_axes, vector_number(SolutionVector::kValue));
  ASSERT_TRUE(read.opened);
  ASSERT_EQ(read.status, 0);

  const GridLookupSettings lookup = grid_lookup_settings(job);
  const int D = grid.dimension_count();
  InterpolationScratch scratch;
  const int first_age = nint(job.options.ModelOptions(6));
  std::int64_t offset = 0;
  int young_lines = 0;
  for (int q = 1; q <= grid.age_count(); ++q) {
    const std::int64_t points = grid.points_per_age(q);
    const double* age_values = values.data() + offset;
    offset += points;
    std::vector<GridAxisRecord> axes(static_cast<std::size_t>(D));
    collect_active_grid_dimensions(grid, D, axes.data(), q);
    int F = 0;
    while (F < D && axes[static_cast<std::size_t>(F)].count > 0.5) ++F;
    const int n = nint(axes[0].count);
    ASSERT_GE(n, 3);
    std::int32_t annuity = 0, second = 0;
    get_policy_switch_flags(job, first_age + q - 1, annuity, second);
    // The level of position `p` at `steps` grid steps above the axis's lower end.
    std::vector<std::optional<double>> shift(static_cast<std::size_t>(F));  // log-spaced axes
    const ContinuousLayout spaced =
        continuous_layout(lookup, first_age + q - 1, annuity, LayoutVariant::kBenefitUnit);
    for (int i = 0; i < spaced.log_count; ++i)
      if (spaced.log[i].position <= F)
        shift[static_cast<std::size_t>(spaced.log[i].position - 1)] = spaced.log[i].shift;
    const auto level = [&](int p, double steps) {
      const GridAxisRecord& a = axes[static_cast<std::size_t>(p)];
      const double x = a.lower + steps / a.step;
      const std::optional<double>& s = shift[static_cast<std::size_t>(p)];
      return s ? std::exp(x) - *s : x;
    };
    ASSERT_NEAR(level(0, 0.0), 0.0, 1e-9) << "age " << first_age + q - 1;

    // Nodes: along wealth, the first grid dimension, in every cell.
    for (std::int64_t cell = 0; cell < points / n; ++cell)
      for (int i = 1; i < n; ++i)
        ASSERT_GE(age_values[cell * n + i], age_values[cell * n + i - 1])
            << "age " << first_age + q - 1 << ", cell " << cell << ", wealth node " << i + 1;

    // Between the first two wealth nodes, at the young ages: every other
    // position nine tenths of a step above each of its nodes but the last.
    if (first_age + q - 1 > 24) continue;
    const double second_node = level(0, 1.0);
    ASSERT_GT(second_node, 2.0) << "age " << first_age + q - 1;
    std::vector<int> node(static_cast<std::size_t>(F), 0);
    for (;;) {
      std::vector<double> state(static_cast<std::size_t>(F));
      for (int k = 1; k < F; ++k)
        state[static_cast<std::size_t>(k)] = level(k, node[static_cast<std::size_t>(k)] + 0.9);
      double previous = -1e300;
      for (int i = 0; i <= 120; ++i) {
        // To 2 units in steps of 0.02, then to the second node.
        const double w = i <= 100 ? 0.02 * i : 2.0 + (i - 100) * (second_node - 2.0) / 20.0;
        state[0] = w;
        double value = 0.0;
        INT_DISGRID(age_values, static_cast<int>(points), F, axes.data(), 1, state.data(), 1, &value,
                    first_age + q - 1, 1, annuity, std::optional<InterpolationMethod>(2), lookup,
                    scratch);
        ASSERT_GE(value, previous) << "age " << first_age + q - 1 << ", wealth " << w
                                   << ", second position " << state[1];
        previous = value;
      }
      ++young_lines;
      int k = 1;
      for (; k < F; ++k) {
        if (++node[static_cast<std::size_t>(k)] < nint(axes[static_cast<std::size_t>(k)].count) - 1) break;
        node[static_cast<std::size_t>(k)] = 0;
      }
      if (k == F) break;
    }
  }
  EXPECT_EQ(offset, total);
  EXPECT_GT(young_lines, 0);
}

}  // namespace
