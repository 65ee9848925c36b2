#pragma once
// A small job for the slice-solution tests: ages 60 to 63 on a hand-made
// grid of one dimension with 2, 1, 2 and 1 points, the grids directory in a
// temporary root, and a stub per-age solver that writes value = 1000 x age
// + point, consumption = point + 0.25 and vector k = 100 k + point in the
// other present columns, serially or over the points in a dynamic parallel loop.

#include <omp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/nint.h"
#include "core/parallel_for.h"
#include "decisions/solution/solution_services.h"
#include "testing/temp_root.h"
#include "testing/test_job.h"

struct SolutionTestJob : TestJob {
  explicit SolutionTestJob(std::vector<std::int64_t> points = {2, 1, 2, 1}, int first_age = 60) {
    JobOptions& o = options();
    const int age_count = static_cast<int>(points.size());
    o.ModelOptions(6) = first_age;
    o.ModelOptions(7) = first_age + age_count - 1;
    o.ModelOptions(5) = first_age + 1;  // last working age
    o.GridOptions(6) = 1;
    JobSettings& s = job.settings;
    s.age_count = age_count;
    s.save_grids_flag = 1;
    s.progress_messages_on = 1;
    s.earliest_pension_age = first_age;
    s.latest_pension_age = first_age + 3;
    run.grids_directory = root.path() / "grids";
    std::filesystem::create_directories(run.grids_directory);
    set_points(points);
  }

  void set_points(const std::vector<std::int64_t>& points) {
    StateGrid& g = job.state_grid;
    const int age_count = static_cast<int>(points.size());
    g.grid_axes.resize(age_count, 3, 1);
    g.points_per_age.resize(age_count);
    g.active_dimension_count.resize(age_count);
    TaskPointRanges& r = g.task_point_ranges;
    for (auto* table : {&r.last_cell, &r.first_cell, &r.point_offset, &r.point_count})
      table->resize(1, age_count);
    for (int a = 1; a <= age_count; ++a) {
      const std::int64_t p = points[static_cast<std::size_t>(a - 1)];
      g.grid_axes(a, 1, 1) = static_cast<double>(p);
      g.grid_axes(a, 2, 1) = 0.0;
      g.grid_axes(a, 3, 1) = 10.0 * a;
      g.points_per_age(a) = p;
      g.active_dimension_count(a) = 1;
      r.first_cell(1, a) = 1;
      r.last_cell(1, a) = p;
      r.point_offset(1, a) = 0;
      r.point_count(1, a) = p;
    }
  }

  std::filesystem::path grids(const std::string& name) const { return run.grids_directory / name; }
  std::string read(const std::string& name) const {
    std::ifstream in(grids(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<double> read_reals(const std::string& name) const {
    const std::string bytes = read(name);
    std::vector<double> values(bytes.size() / 8);
    std::memcpy(values.data(), bytes.data(), values.size() * 8);
    return values;
  }

  TempRoot root;
};

// Per age index solved: the link and axes the age was given.
struct AgeCallRecord {
  std::vector<std::vector<double>> link_columns;
  std::size_t next_axis_count = 0;
  double next_axis_upper = 0.0;
};

struct StubAgeSolver {
  double offset = 0.0;  // added to every value, to tell two solves apart
  std::map<int, AgeCallRecord>* calls = nullptr;
  std::int64_t row_error = 0;  // reported rows off by this much
  bool parallel = false;       // over the points in a dynamic parallel loop
  // Adds this times the sum of the link's first column to every value, so
  // that a wrong link shows in the values.
  double link_weight = 0.0;

  void operator()(Job& job, const AgeSolverInputs& in, GridResultMatrix& results, int period,
                  std::int64_t first_cell, std::int64_t last_cell, std::int64_t& first_row,
                  std::int64_t& end_row) const {
    if (calls) {
      AgeCallRecord& record = (*calls)[period];
      const auto& link = in.link.values;
      for (int col = 1; col <= static_cast<int>(link.extent(2)); ++col) {
        std::vector<double> column;
        for (std::int64_t p = 1; p <= link.extent(1); ++p) column.push_back(link(p, col));
        record.link_columns.push_back(column);
      }
      record.next_axis_count = in.next_age_axes.size();
      record.next_axis_upper = in.next_age_axes.empty() ? 0.0 : in.next_age_axes[0].upper;
    }
    const int age = nint(job.options.ModelOptions(6)) + period - 1;
    double carried = 0.0;
    for (std::int64_t p = 1; p <= in.link.values.extent(1); ++p) carried += in.link.values(p, 1);
    const auto solve_point = [&](int, std::int64_t point) {
      for (int k = 1; k <= kSolutionVectorCount; ++k) {
        const auto v = static_cast<SolutionVector>(k);
        if (!results.columns.has(v)) continue;
        double value = 100.0 * k + static_cast<double>(point) + offset;
        if (k == 1)
          value = 1000.0 * age + static_cast<double>(point) + offset + link_weight * carried;
        if (k == 2) value = static_cast<double>(point) + 0.25 + offset;
        results.at(point, v) = value;
      }
    };
    if (parallel)
      parallel_for(first_cell, last_cell + 1, Schedule::kDynamic, solve_point);
    else
      for (std::int64_t point = first_cell; point <= last_cell; ++point) solve_point(0, point);
    first_row = 0;
    end_row = last_cell - first_cell + 1 + row_error;
  }
};

inline SolutionServices stub_services(StubAgeSolver solver = {}) {
  SolutionServices services;
  services.solve_age = solver;
  services.system_memory = [] { return std::optional<SystemMemory>{}; };
  return services;
}
