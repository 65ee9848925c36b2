/*
 * Multiplies the point counts of each age and divides the result among the parallel tasks. An
 * age's split combinations are dealt out whole, and running sums over the tasks then turn each
 * share into a range of cells and a range of points. The tables are sized before the loop over
 * ages starts, and each age writes only its own entries, so ages can run in any order.
 */
#include "decisions/grid/grid_points.h"

#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/text.h"

namespace {

// Products start at 1, so an age without active dimensions still has one point. The split factors
// are also among the factors of points, which makes points / split an exact division.
struct AgeProducts {
  std::int64_t points = 1, split = 1, stride = 1;
};

[[noreturn]] void stop_on_too_many_points(const GridAges& ages, int j) {
  fatal_stop({format("the state grid at age %d has more points than memory can hold:",
                     ages.age_in_years(j)),
              format("the product of its point counts exceeds %lld; please reduce the grid "
                     "points of the job file",
                     static_cast<long long>(kMaxPointsPerAge))});
}

AgeProducts age_products(const GridAssembly& a, const GridAges& ages, int j) {
  AgeProducts p;
  const int dimensions = static_cast<int>(a.grid_axes.extent(3));
  for (int d = 1; d <= dimensions; ++d) {
    const double points = a.grid_axes(j, 1, d);
    if (!(points > 0.5)) continue;
    // Every factor is at least 1, so the split and stride products never
    // exceed the product of all points.
    if (points > static_cast<double>(kMaxPointsPerAge)) stop_on_too_many_points(ages, j);
    // Rounded only after the check above, since a larger real might not fit the integer type.
    const std::int64_t n = nint64(points);
    // Dividing the limit avoids forming a product that could overflow. With 2^59 points so far,
    // the limit 2^60 - 1 leaves room for a factor of 1, so a dimension of 2 points stops the run.
    if (n > kMaxPointsPerAge / p.points) stop_on_too_many_points(ages, j);
    p.points *= n;
    if (a.split_flag(j, d) == 1) p.split *= n;
    if (a.stride_flag(j, d) == 1) p.stride *= n;
  }
  return p;
}

// Deals the `split` combinations of an age to the tasks; returns the number
// given to each task.
std::vector<std::int64_t> deal_combinations(std::int64_t split, int task_count) {
  std::vector<std::int64_t> given(static_cast<std::size_t>(task_count), 0);
  if (task_count == 1) {
    given[0] = split;
    return given;
  }
  // With fewer combinations than tasks, the first tasks get one each and the rest keep zero.
  if (split < task_count) {
    for (std::int64_t t = 0; t < split; ++t) given[static_cast<std::size_t>(t)] = 1;
    return given;
  }
  std::int64_t remaining = split;
  int next = 0;
  while (remaining > 0 && next < task_count) {
    const int open = task_count - next;
    if (remaining < open) {
      for (; remaining > 0; --remaining) given[static_cast<std::size_t>(next++)] = 1;
      break;
    }
    // Each task takes the whole part of the average over the tasks still open, until that average
    // is whole and all the remaining tasks get it. Ten combinations for four tasks: 2.5 gives 2, 8
    // / 3 gives 2, then 6 / 2 gives 3 to both, so 2, 2, 3, 3.
    const double x = static_cast<double>(remaining) / open;
    if (std::fabs(x - nint64(x)) < 1e-9) {
      for (; next < task_count; ++next) given[static_cast<std::size_t>(next)] = nint64(x);
      remaining = 0;
    } else {
      const auto share = static_cast<std::int64_t>(x);
      given[static_cast<std::size_t>(next++)] = share;
      remaining -= share;
    }
  }
  return given;
}

}  // namespace

void count_grid_points(const GridAssembly& assembly, int task_count, const GridAges& ages,
                       StateGrid& grid) {
  const int age_count = static_cast<int>(assembly.grid_axes.extent(1));
  if (task_count < 1) internal_error(format("the state grid was asked for %d tasks", task_count));
  grid.points_per_age.resize(age_count);
  TaskPointRanges& r = grid.task_point_ranges;
  for (auto* table : {&r.last_cell, &r.first_cell, &r.point_offset, &r.point_count})
    table->resize(task_count, age_count);
  parallel_for(1, age_count + 1, Schedule::kStatic, [&](int, std::int64_t age) {
    const int j = static_cast<int>(age);
    const AgeProducts p = age_products(assembly, ages, j);
    grid.points_per_age(j) = p.points;
    const std::int64_t points_per_combination = p.points / p.split;
    const std::vector<std::int64_t> given = deal_combinations(p.split, task_count);
    std::int64_t cell = 0, offset = 0;
    for (int t = 1; t <= task_count; ++t) {
      const std::int64_t c = given[static_cast<std::size_t>(t - 1)];
      r.point_offset(t, j) = offset;
      // Cells are numbered from 1 with both ends included, while point offsets start at 0. With
      // shares 2, 2, 3, 3, a stride of 3 and 24 points per combination, task 3 gets cells 13 to
      // 21, offset 96 and 72 points. A task without combinations gets no cell range here, only its
      // offset and a count of 0.
      if (c > 0) {
        r.first_cell(t, j) = cell + 1;
        r.last_cell(t, j) = cell + p.stride * c;
        cell += p.stride * c;
      }
      r.point_count(t, j) = points_per_combination * c;
      offset += r.point_count(t, j);
    }
  });
}
