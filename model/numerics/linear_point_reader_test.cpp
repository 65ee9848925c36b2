#include "numerics/linear_point_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "numerics/grid_lookup_quantity.h"
#include "numerics/interpolation_grid.h"

namespace {

struct Grid {
  std::vector<GridAxisRecord> axes;
  std::vector<double> values;
};

// Axes of 5, 3, 4, 2 and 3 points (the second and fifth log-spaced in the
// layout below), values a smooth function of the node with a few nodes missing.
Grid make_grid(int d) {
  const int counts[] = {5, 3, 4, 2, 3, 2};
  Grid g;
  std::int64_t nodes = 1;
  for (int k = 0; k < d; ++k) {
    const double lower = k == 1 || k == 4 ? std::log(0.5) : 1.0 + k;
    const double upper = lower + 2.0 + k;
    g.axes.push_back(make_grid_axis(lower, upper, counts[k]));
    nodes *= counts[k];
  }
  g.values.resize(static_cast<std::size_t>(nodes));
  for (std::int64_t e = 0; e < nodes; ++e)
    g.values[static_cast<std::size_t>(e)] = std::sin(0.37 * static_cast<double>(e)) * 10.0 + 3.0;
  if (nodes > 7) g.values[7] = kMissingValue;
  if (nodes > 2) g.values[static_cast<std::size_t>(nodes - 2)] = kMissingValue;
  return g;
}

ContinuousLayout log_layout(int d) {
  ContinuousLayout layout;
  layout.position_count = d;
  layout.log[0] = {2, 0.5, 2};
  layout.log[1] = {5, 0.5, 5};
  layout.log[2] = {2, 0.5, 2};  // listed twice: the last shift holds
  layout.log[3] = {9, 1.0, 7};  // beyond the grid's dimensions: unused
  layout.log_count = 4;
  return layout;
}

// A point of the grid: on a node, at the last node, between nodes, next to a
// missing node, by the point's number.
std::vector<double> point_of(const Grid& g, const ContinuousLayout& layout, int n) {
  const int d = static_cast<int>(g.axes.size());
  std::vector<double> point(static_cast<std::size_t>(d));
  for (int k = 0; k < d; ++k) {
    const GridAxisRecord& a = g.axes[static_cast<std::size_t>(k)];
    const int nodes = static_cast<int>(a.count + 0.1);
    const int kind = (n / (k + 1) + k) % 5;
    double x;
    if (kind == 0) x = a.lower + (n % nodes) / a.step;       // a node
    else if (kind == 1) x = a.upper;                         // the last node
    else if (kind == 2) x = a.upper - 0.2e-4 / a.step;       // snapped onto it
    else x = a.lower + (a.upper - a.lower) * ((n * 7919 % 1000) / 1000.0);
    bool log_spaced = false;
    for (int i = 0; i < layout.log_count; ++i)
      if (layout.log[static_cast<std::size_t>(i)].position == k + 1) log_spaced = true;
    point[static_cast<std::size_t>(k)] = log_spaced ? std::exp(x) - 0.5 : x;
  }
  return point;
}

std::string outcome(const LinearPointReader* reader, const Grid& g, const ContinuousLayout& layout,
                    int cubic_allowed, int method, const std::vector<double>& point) {
  const int d = static_cast<int>(g.axes.size());
  InterpolationScratch scratch;
  double result = 0.0;
  int status = 0;
  try {
    status = reader
                 ? reader->read(g.values.data(), static_cast<int>(g.values.size()), point.data(),
                                result, scratch)
                 : INTERPLN(g.values.data(), static_cast<int>(g.values.size()), d, g.axes.data(), 1,
                            point.data(), 1, &result, layout, cubic_allowed, method, scratch);
  } catch (const FatalStop& stop) {
    return "stop: " + stop.lines().at(0);
  }
  std::uint64_t bits;
  std::memcpy(&bits, &result, sizeof bits);
  return std::to_string(status) + " " + std::to_string(bits);
}

}  // namespace

// The reader gives INTERPLN's status and result bit for bit, and its stops,
// for grids of 1 to 6 dimensions, every method, and points on nodes, at the
// last node, between nodes, beside missing nodes, off the grid and not a
// number.
TEST(LinearPointReader, ReadsAsTheLookupBitForBit) {
  int compared = 0, direct = 0, missing = 0, stops = 0;
  for (int d = 1; d <= 6; ++d) {
    const Grid g = make_grid(d);
    const ContinuousLayout layout = log_layout(d);
    // Multilinear (method 1 without cubic, 2), cubic and nearest node.
    const std::pair<int, int> kernels[] = {{1, 0}, {2, 1}, {1, 1}, {3, 1}};
    for (const auto& [method, cubic_allowed] : kernels) {
      const LinearPointReader reader(d, g.axes.data(), layout, cubic_allowed, method);
      for (int n = 0; n < 400; ++n) {
        std::vector<double> point = point_of(g, layout, n);
        if (n % 97 == 5) point[0] = g.axes[0].upper + 1.0;  // off the grid
        if (n % 89 == 7) point[static_cast<std::size_t>(d - 1)] = std::nan("");
        const std::string expected = outcome(nullptr, g, layout, cubic_allowed, method, point);
        const std::string seen = outcome(&reader, g, layout, cubic_allowed, method, point);
        ASSERT_EQ(seen, expected) << d << " dimensions, method " << method << ", point " << n;
        ++compared;
        direct += method == 2 || cubic_allowed == 0;
        missing += expected.rfind("1 ", 0) == 0;
        stops += expected.rfind("stop", 0) == 0;
      }
    }
  }
  // The cases reach the paths they are meant to.
  EXPECT_GT(direct, 0);
  EXPECT_GT(missing, 0);
  EXPECT_GT(stops, 0);
}

// A light corner holding the missing marker is left out against the limit of
// all 2^d corners, also when the point sits on nodes of the other axes (whose
// corners the reader never lays out): at d = 3 the limit is 0.001 / 8.
TEST(LinearPointReader, TheLightCornerLimitIsThatOfEveryCorner) {
  Grid g = make_grid(3);
  g.values.assign(g.values.size(), 2.0);
  g.values[0] = kMissingValue;
  ContinuousLayout layout;  // no log-spaced positions
  const LinearPointReader reader(3, g.axes.data(), layout, 0, 2);
  struct Case {
    double weight_of_missing;
    const char* expected_status;
  };
  const Case cases[] = {{0.0003, "1 "}, {0.0001, "0 "}};
  for (const Case& c : cases) {
    const std::vector<double> point = {
        g.axes[0].lower + (1.0 - c.weight_of_missing) / g.axes[0].step, g.axes[1].lower,
        g.axes[2].lower};
    const std::string expected = outcome(nullptr, g, layout, 0, 2, point);
    EXPECT_EQ(outcome(&reader, g, layout, 0, 2, point), expected);
    EXPECT_EQ(expected.substr(0, 2), c.expected_status) << c.weight_of_missing;
  }
}
