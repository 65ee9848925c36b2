#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/fatal.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_points.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/grid/grid_test_job.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using C = GridCandidate;

// Phi^-1(0.93), from tables of the normal distribution.
constexpr double kZ93 = 1.4757910281791708;

std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(StateGrid, TinyJobHasTheHandComputedAxes) {
  GridTestJob t;
  const StateGrid grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
  ASSERT_EQ(grid.age_count(), 6);
  ASSERT_EQ(grid.dimension_count(), 3);

  // Wealth: points ramp from 5 to 11 over D70 = 3 years; the upper bound grows
  // by (r h + SPO 8) x 0.7 x 0.15 below 35 and is capped at 1010.
  const double wealth_points[] = {5, 7, 9, 11, 11, 11};
  const double h2 = 1000 + (0.05 * 1000 + 20) * 0.7 * 0.15;  // 1007.35
  const double wealth_upper[] = {1000, h2, 1010, 1010, 1010, 1010};
  // Wage: points ramp from 20 to 8; bounds ln(rate) minus the age profile
  // 1 + 0.02 a and the 7% and 93% quantiles of the two wage shocks (sd 0.2, 0.3).
  const double wage_points[] = {20, 16, 12, 8, 8, 8};
  for (int j = 1; j <= 6; ++j) {
    SCOPED_TRACE(j);
    const double a = 19 + j;
    EXPECT_EQ(grid.grid_axes(j, 1, 1), wealth_points[j - 1]);
    EXPECT_EQ(grid.grid_axes(j, 2, 1), t.options().schedules.column11(j));
    EXPECT_NEAR(grid.grid_axes(j, 3, 1), wealth_upper[j - 1], 1e-9);
    const double profile = 1 + 0.02 * a;
    EXPECT_EQ(grid.grid_axes(j, 1, 2), wage_points[j - 1]);
    EXPECT_NEAR(grid.grid_axes(j, 2, 2), std::log(0.5) - (profile - 0.5 * kZ93), 1e-9);
    EXPECT_NEAR(grid.grid_axes(j, 3, 2), std::log(20.0) - (profile + 0.5 * kZ93), 1e-9);
    EXPECT_EQ(grid.grid_axes(j, 1, 3), 3);
    EXPECT_EQ(grid.grid_axes(j, 2, 3), 0.005);
    EXPECT_EQ(grid.grid_axes(j, 3, 3), 0.995);
    // No flagged dimension: one cell holding all the age's points.
    const std::int64_t points =
        static_cast<std::int64_t>(wealth_points[j - 1] * wage_points[j - 1] * 3);
    EXPECT_EQ(grid.points_per_age(j), points);
    EXPECT_EQ(grid.task_point_ranges.first_cell(1, j), 1);
    EXPECT_EQ(grid.task_point_ranges.last_cell(1, j), 1);
    EXPECT_EQ(grid.task_point_ranges.point_count(1, j), points);
    EXPECT_EQ(grid.task_point_ranges.point_offset(1, j), 0);
  }
}

TEST(StateGrid, AxesSuWritesTheDescriptionFileInItsFixedLayout) {
  TempRoot root;
  GridTestJob t;
  t.run.grids_directory = root.path() / "simulations" / "tiny" / "grids";
  fs::create_directories(t.run.grids_directory);
  AXES_SU(t.job);
  const std::vector<std::string> lines = read_lines(t.run.grids_directory / "n_grid.dat");
  ASSERT_EQ(lines.size(), 6u * 3u * 3u);
  // Line of (age j, component k, dimension d): age fastest.
  auto line = [&](int j, int k, int d) { return lines[(j - 1) + 6 * (k - 1) + 18 * (d - 1)]; };
  EXPECT_EQ(line(1, 1, 2), "   20.0000000000000     ");
  EXPECT_EQ(line(1, 2, 1), "   0.00000000000000     ");
  EXPECT_EQ(line(2, 2, 1), "  0.100000000000000     ");
  EXPECT_EQ(line(4, 2, 3), "  5.000000000000000E-003");
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 24u) << l;
  EXPECT_FALSE(fs::exists(t.run.grids_directory / "n_grid.dat.tmp"));

  // A second call rebuilds the grid and replaces the file.
  t.options().StatePensionOptions(13) = 30;
  AXES_SU(t.job);
  EXPECT_EQ(read_lines(t.run.grids_directory / "n_grid.dat")[6 * 3], "   30.0000000000000     ");
}

TEST(StateGrid, DescriptionFileThatCannotBeOpenedStops) {
  TempRoot root;
  GridTestJob t;
  for (const fs::path& directory : {root.path() / "missing", fs::path()}) {
    SCOPED_TRACE(directory);
    t.run.grids_directory = directory;
    try {
      AXES_SU(t.job);
      ADD_FAILURE() << "expected a fatal stop";
    } catch (const FatalStop& stop) {
      ASSERT_GE(stop.lines().size(), 2u);
      EXPECT_EQ(stop.lines()[0], "problem opening file grid_dir\\n_grid.dat (1)");
      EXPECT_EQ(stop.lines()[1], "file \"" + (directory / "n_grid.dat").string() + "\"");
      EXPECT_EQ(stop.prompt(), "press enter to exit");
    }
  }
  EXPECT_FALSE(fs::exists("n_grid.dat"));
}

// Ages 20 to 100 with the pension and family dimensions: the dimension index of
// a variable moves forward once the wage dimensions end at the last working age.
TEST(StateGrid, DimensionsAboveTheLastWorkingAge) {
  GridTestJob t(20, 100, 70);
  JobOptions& o = t.options();
  o.ModelOptions(11) = 1;     // occupational pension
  o.PensionOptions(156) = 1;  // annuity: kept after the last working age
  o.PensionOptions(40) = 300, o.PensionOptions(41) = 400;
  o.StatePensionOptions(23) = 4, o.StatePensionOptions(24) = 6, o.StatePensionOptions(26) = 5;
  o.ModelOptions(18) = 1;  // number of adults
  o.DemographicOptions(1) = 40;
  o.schedules.column11.resize(81);
  const StateGrid grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
  // Up to 70: wealth, wage, wage effect, occupational pension, adults.
  EXPECT_EQ(grid.dimension_count(), 5);
  EXPECT_EQ(grid_dimension_of(grid, C::kOccupationalPension, 51), 4);
  EXPECT_EQ(grid_dimension_of(grid, C::kAdults, 51), 5);
  // From 71: wealth 1, occupational pension 2, adults 3.
  EXPECT_EQ(grid_dimension_of(grid, C::kWealth, 52), 1);
  EXPECT_EQ(grid_dimension_of(grid, C::kWage, 52), 0);
  EXPECT_EQ(grid_dimension_of(grid, C::kOccupationalPension, 52), 2);
  EXPECT_EQ(grid.grid_axes(52, 1, 2), 5);
  EXPECT_EQ(grid.grid_axes(52, 3, 2), 400);
  EXPECT_EQ(grid.grid_axes(52, 1, 3), 1);  // single adults from age 40
  EXPECT_EQ(grid.grid_axes(52, 1, 4), 0);
  EXPECT_EQ(grid.grid_axes(52, 1, 5), 0);
  // The adults dimension is split: two cells up to 39, then one.
  EXPECT_EQ(grid.task_point_ranges.last_cell(1, 1), 2);
  EXPECT_EQ(grid.task_point_ranges.last_cell(1, 30), 1);
  EXPECT_EQ(grid.active_dimension_count(52), 3);
}

TEST(StateGrid, PointCountsAndTaskRanges) {
  // One age: flagged dimensions of 2 (split) and 3 (stride) points beside
  // dimensions of 10 and 20 points and one of 0.5 points, which counts nowhere.
  GridTestJob t;
  const GridAges ages(t.job);
  GridAssembly a;
  a.grid_axes.resize(1, 3, 5);
  a.split_flag.resize(1, 5);
  a.stride_flag.resize(1, 5);
  const double points[] = {10, 2, 20, 3, 0.5};
  for (int d = 1; d <= 5; ++d) a.grid_axes(1, 1, d) = points[d - 1];
  a.split_flag(1, 2) = 1;
  a.stride_flag(1, 4) = 1;
  a.split_flag(1, 5) = 1;
  StateGrid grid;
  count_grid_points(a, 1, ages, grid);
  EXPECT_EQ(grid.points_per_age(1), 1200);
  EXPECT_EQ(grid.task_point_ranges.first_cell(1, 1), 1);
  EXPECT_EQ(grid.task_point_ranges.last_cell(1, 1), 6);
  EXPECT_EQ(grid.task_point_ranges.point_count(1, 1), 1200);
  EXPECT_EQ(grid.task_point_ranges.point_offset(1, 1), 0);

  // Ten split combinations over four tasks: 2, 2, 3, 3; three over four: 1, 1, 1, 0.
  struct Case {
    double split_points;
    std::vector<std::int64_t> combinations;
  };
  for (const Case& c : {Case{10, {2, 2, 3, 3}}, Case{3, {1, 1, 1, 0}}}) {
    a.grid_axes(1, 1, 2) = c.split_points;
    count_grid_points(a, 4, ages, grid);
    const std::int64_t per_combination = 10 * 20 * 3;
    std::int64_t offset = 0, cell = 0;
    for (int task = 1; task <= 4; ++task) {
      SCOPED_TRACE(task);
      const std::int64_t n = c.combinations[task - 1];
      EXPECT_EQ(grid.task_point_ranges.point_count(task, 1), per_combination * n);
      EXPECT_EQ(grid.task_point_ranges.point_offset(task, 1), offset);
      if (n > 0) {
        EXPECT_EQ(grid.task_point_ranges.first_cell(task, 1), cell + 1);
        EXPECT_EQ(grid.task_point_ranges.last_cell(task, 1), cell + 3 * n);
      }
      offset += per_combination * n;
      cell += 3 * n;
    }
  }
}

TEST(StateGrid, PointProductBeyondMemoryStops) {
  GridTestJob t;
  const GridAges ages(t.job);
  GridAssembly a;
  a.grid_axes.resize(1, 3, 4);
  a.split_flag.resize(1, 4);
  a.stride_flag.resize(1, 4);
  for (int d = 1; d <= 4; ++d) a.grid_axes(1, 1, d) = 100000;  // 10^20 points
  StateGrid grid;
  EXPECT_THROW(count_grid_points(a, 1, ages, grid), FatalStop);
  // 3 x 10^9 points still fit, beyond 32-bit counts.
  a.grid_axes(1, 1, 1) = 3, a.grid_axes(1, 1, 4) = 1;
  a.grid_axes(1, 1, 2) = 1000, a.grid_axes(1, 1, 3) = 1000000;
  count_grid_points(a, 1, ages, grid);
  EXPECT_EQ(grid.points_per_age(1), 3000000000LL);
}

// Options that would put an infinite or undefined value into the grid stop
// with a message naming the cause.
TEST(StateGrid, RefusesOptionsThatGiveNoFiniteAxis) {
  struct Case {
    const char* what;
    void (*set)(GridTestJob&);
    const char* first_line_start;
  };
  const Case cases[] = {
      {"state pension age at the youngest age",
       [](GridTestJob& t) {
         t.job.settings.pension_state_mode = 1;
         t.job.settings.earliest_schedule1_age = 20;
       },
       "the earliest state pension age (20) equals the youngest age"},
      {"ramp divisor zero with accruing rights",
       [](GridTestJob& t) {
         t.job.settings.pension_state_mode = 1;
         t.options().PolicyParameters(70) = 19;
         t.options().PolicyParameters(84) = 60;
       },
       "PolicyParameters element 70 (19) minus the youngest age"},
      {"log of a negative amount",
       [](GridTestJob& t) {
         t.options().GridOptions(2) = 1;
         t.options().GridOptions(4) = -5000;
       },
       "the state grid's wealth axis at age 20 has lower bound"},
      {"training axis without points",
       [](GridTestJob& t) {
         t.options().ModelOptions(64) = 1;
         t.options().EducationOptions(22) = 30;
       },
       "the state grid gives state variable 11 at age 20 the upper bound -inf"},
      {"occupational pension axis without points from PolicyParameters 70 on",
       [](GridTestJob& t) {
         t.options().ModelOptions(11) = 1;
         t.options().ModelOptions(28) = 1;  // the job solves on the grid
         t.options().StatePensionOptions(23) = 3;
         t.options().StatePensionOptions(24) = 0;
       },
       "the state grid's occupational pension axis at age"},
      {"fewer dimensions counted than needed",
       [](GridTestJob& t) { t.job.settings.grid_dimension_count = 2; },
       "the state grid needs 3 dimensions at some age, but the job counts 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridTestJob t;
    c.set(t);
    try {
      build_state_grid(t.job, state_grid_derived_inputs(t.job));
      ADD_FAILURE() << "expected a fatal stop";
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.lines()[0].rfind(c.first_line_start, 0), 0u) << stop.lines()[0];
    }
  }
}

TEST(StateGrid, ReleasedWithTheJobRecords) {
  GridTestJob t;
  t.job.state_grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
  EXPECT_TRUE(t.job.state_grid.built());
  t.job.state_grid.release();
  EXPECT_FALSE(t.job.state_grid.built());
  EXPECT_EQ(t.job.state_grid.points_per_age.size(), 0);
}

}  // namespace
