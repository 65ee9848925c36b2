#pragma once
// Grid fixtures for the interpolation tests: axes, node values from a function
// of the node coordinates, random points on the grid, and a check of a stop.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "numerics/grid_axis_record.h"
#include "numerics/interpolation_grid.h"

namespace interpolation_testing {

using Function = std::function<double(const std::vector<double>&)>;

inline double node_coordinate(const GridAxisRecord& axis, int i) {
  return axis.lower + (i - 1) / axis.step;
}

// Values of f at every node, first dimension fastest.
inline std::vector<double> grid_values(const std::vector<GridAxisRecord>& axes, const Function& f) {
  const int d = static_cast<int>(axes.size());
  std::size_t total = 1;
  for (const auto& axis : axes) total *= count_from_real(axis.count);
  std::vector<double> values(total);
  std::vector<int> index(d, 1);
  std::vector<double> x(d);
  for (std::size_t e = 0; e < total; ++e) {
    for (int k = 0; k < d; ++k) x[k] = node_coordinate(axes[k], index[k]);
    values[e] = f(x);
    for (int k = 0; k < d && ++index[k] > count_from_real(axes[k].count); ++k) index[k] = 1;
  }
  return values;
}

// d axes of 3 to max_count points with random bounds.
inline std::vector<GridAxisRecord> random_axes(int d, int max_count, std::mt19937& rng) {
  std::uniform_int_distribution<int> count(3, max_count);
  std::uniform_real_distribution<double> lower(-2.0, 1.0), width(0.5, 3.0);
  std::vector<GridAxisRecord> axes;
  for (int k = 0; k < d; ++k) {
    const double l = lower(rng);
    axes.push_back(make_grid_axis(l, l + width(rng), count(rng)));
  }
  return axes;
}

// A point on the grid; a third of the coordinates sit on a bound or a node,
// so boundary cells and the last node are always reached.
inline std::vector<double> random_point(const std::vector<GridAxisRecord>& axes, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> x;
  for (const auto& axis : axes) {
    const double pick = unit(rng);
    const int n = count_from_real(axis.count);
    if (pick < 0.1) {
      x.push_back(axis.lower);
    } else if (pick < 0.2) {
      x.push_back(axis.upper);
    } else if (pick < 0.3) {
      x.push_back(node_coordinate(axis, 1 + static_cast<int>(unit(rng) * n) % n));
    } else {
      x.push_back(axis.lower + unit(rng) * (axis.upper - axis.lower));
    }
  }
  return x;
}

// Runs `body`, expects a fatal stop with exactly these lines and prompt.
template <typename Body>
void expect_stop(Body&& body, const std::vector<std::string>& lines,
                 const std::string& prompt = kPressEnterToExit) {
  try {
    body();
    ADD_FAILURE() << "expected a stop with: " << (lines.empty() ? "" : lines.front());
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines(), lines);
    EXPECT_EQ(stop.prompt(), prompt);
  }
}

}  // namespace interpolation_testing
