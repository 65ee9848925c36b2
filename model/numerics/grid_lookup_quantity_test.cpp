/*
 * Tests INTERPLN on data whose interpolated value is known in advance. The first test checks, for
 * many option settings, that the logarithm lands on the right positions with the right shifts; the
 * others cover snapping to the bounds, the two fatal stops, an empty batch and the missing marker.
 * One scratch object serves all calls within a test, so its reuse across different dimensions is
 * exercised too.
 */
#include "numerics/grid_lookup_quantity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "numerics/interpolation_test_support.h"

namespace {

using namespace interpolation_testing;

// Every log switch on, each with its own shift; ages: A5 = 60, earliest and
// latest pension ages 62 and 70.
GridLookupSettings layout_settings() {
  GridLookupSettings s;
  s.ModelOptions(5) = 60;
  for (int sw : {1, 2, 7, 9, 11, 14, 17}) s.GridOptions(sw) = 1;
  s.GridOptions(4) = 0.5;   // wealth
  s.GridOptions(3) = 1.5;   // wage
  s.GridOptions(16) = 2.5;  // occupational pension
  s.GridOptions(13) = 3.5;  // personal pension
  s.GridOptions(10) = 4.5;  // self-employment
  s.GridOptions(8) = 5.5;   // isa
  s.GridOptions(18) = 6.5;  // employment option
  // A log switch alone creates no position; the options from here on bring in the state dimensions
  // that the switches apply to.
  s.ModelOptions(26) = 1;
  s.ModelOptions(47) = 1;
  s.SelfEmploymentOptions(1) = 1;
  s.SelfEmploymentOptions(3) = 1;
  s.PensionOptions(21) = 1;
  s.EmploymentOptions(25) = 1;
  s.earliest_pension_age = 62;
  s.latest_pension_age = 70;
  return s;
}

TEST(GridLookupQuantity, LayoutPutsTheLogarithmOnTheRightPositions) {
  struct Case {
    const char* name;
    // Applied to a fresh copy of layout_settings for each row, so a row states only how it departs
    // from the base.
    void (*adjust)(GridLookupSettings&);
    int age;
    int annuity_switch;
    int d;
    std::vector<std::pair<int, double>> log_positions;  // position, shift
  };
  // The first row traces as wealth 1, wage 2, personal pension 3, self-employment 4, a level
  // position 5, isa 6 and employment option 7. Position 5 is missing from its list because it is
  // never log-spaced, yet it still pushes the later ones along. At age 65 the wage,
  // self-employment and employment positions vanish and the rest close up.
  const Case cases[] = {
      {"working age, every step", [](GridLookupSettings&) {}, 40, 0, 7,
       {{1, 0.5}, {2, 1.5}, {3, 3.5}, {4, 4.5}, {6, 5.5}, {7, 6.5}}},
      {"above A5: 3a takes position 2", [](GridLookupSettings&) {}, 65, 0, 4,
       {{1, 0.5}, {2, 2.5}, {4, 5.5}}},
      {"annuity switch: no step 3", [](GridLookupSettings&) {}, 65, 1, 3, {{1, 0.5}, {3, 5.5}}},
      {"estimated wage: three wage positions, none log, beyond d unused",
       [](GridLookupSettings& s) {
         s.WageEquationParameters(1) = 1, s.WageEquationParameters(2) = 1;
         s.WageEquationParameters(4) = 1;
       },
       40, 0, 6, {{1, 0.5}, {5, 3.5}, {6, 4.5}}},
      {"wage branch at exactly 0.5 is the estimated wage, as on the grid",
       [](GridLookupSettings& s) { s.WageEquationParameters(1) = 0.5; }, 40, 0, 2, {{1, 0.5}}},
      {"log switches at 0.3 are on, as on the grid",
       [](GridLookupSettings& s) {
         for (int k : {1, 2, 7, 9, 11, 14, 17}) s.GridOptions(k) = 0.3;
       },
       40, 0, 7, {{1, 0.5}, {2, 1.5}, {3, 3.5}, {4, 4.5}, {6, 5.5}, {7, 6.5}}},
      {"second pension position with state mode 2 up to the latest age",
       [](GridLookupSettings& s) {
         s.PensionOptions(21) = 0, s.PensionOptions(23) = 1, s.pension_state_mode = 2;
       },
       40, 0, 7, {{1, 0.5}, {2, 1.5}, {3, 3.5}, {4, 4.5}, {6, 5.5}, {7, 6.5}}},
      {"employment option off when element 26 is set",
       [](GridLookupSettings& s) { s.EmploymentOptions(26) = 1; }, 40, 0, 6,
       {{1, 0.5}, {2, 1.5}, {3, 3.5}, {4, 4.5}, {6, 5.5}}},
      {"personal pension suppressed", [](GridLookupSettings& s) { s.pp_dimension_suppressed = 1; },
       40, 0, 6, {{1, 0.5}, {2, 1.5}, {3, 4.5}, {5, 5.5}, {6, 6.5}}},
      {"log switches off", [](GridLookupSettings& s) { s.GridOptions = OptionValues<19>(); }, 40, 0,
       3, {}},
  };
  InterpolationScratch scratch;
  for (const auto& c : cases) {
    GridLookupSettings s = layout_settings();
    c.adjust(s);
    // Level states 1..10 on every position; a log-spaced axis runs over
    // log(1 + s)..log(10 + s). Data linear in the grid coordinate.
    std::vector<double> shift(c.d, std::numeric_limits<double>::quiet_NaN());
    // Positions not listed keep NaN, which marks a level axis in the rest of the loop.
    for (const auto& [position, sh] : c.log_positions) shift[position - 1] = sh;
    std::vector<GridAxisRecord> axes;
    for (int k = 0; k < c.d; ++k)
      axes.push_back(std::isnan(shift[k]) ? make_grid_axis(1.0, 10.0, 4)
                                          : make_grid_axis(std::log(1 + shift[k]),
                                                           std::log(10 + shift[k]), 4));
    const Function f = [](const std::vector<double>& z) {
      double v = 0.0;
      // Each dimension has its own weight, k + 1, so a logarithm put on the wrong position or
      // given the wrong shift changes the sum. Being linear in the grid coordinates, the function
      // is reproduced by multilinear interpolation up to rounding.
      for (std::size_t k = 0; k < z.size(); ++k) v += (k + 1.0) * z[k];
      return v;
    };
    const auto values = grid_values(axes, f);
    std::vector<double> point(c.d), mapped(c.d);
    // Near the middle of a cell in every dimension, so that no corner is light
    // enough for the multilinear kernel to pass over.
    for (int k = 0; k < c.d; ++k) {
      // The axis field step is one over the spacing, so dividing by it moves 1.4 cells: on the
      // level axis from 1 to 10 with 4 points, 1 + 1.4 / (1 / 3) = 5.2.
      const double z = axes[k].lower + (1.4 + 0.02 * k) / axes[k].step;
      // Undoes the mapping, so that INTERPLN receives a state in its own units and has to take the
      // logarithm itself.
      point[k] = std::isnan(shift[k]) ? z : std::exp(z) - shift[k];
      mapped[k] = std::isnan(shift[k]) ? point[k] : std::log(point[k] + shift[k]);
    }
    double result = 0.0;
    try {
      EXPECT_EQ(INTERPLN(values.data(), static_cast<int>(values.size()), c.d, axes.data(), 1,
                         point.data(), 1, &result, c.age, c.annuity_switch, 0, std::nullopt, s,
                         scratch),
                0)
          << c.name;
      EXPECT_NEAR(result, f(mapped), 1e-9) << c.name;
    } catch (const FatalStop& stop) {
      // A stop in one row is reported under its name and the remaining rows still run.
      ADD_FAILURE() << c.name << ": " << stop.what();
    }
  }
}

TEST(GridLookupQuantity, SnappingAndTheOutsideStop) {
  // Level axis 0..10 with 11 points, data 3 x + 1; caller's point untouched.
  const GridAxisRecord axis = make_grid_axis(0.0, 10.0, 11);
  std::vector<double> values;
  for (int i = 0; i <= 10; ++i) values.push_back(3.0 * i + 1.0);
  const GridLookupSettings s;  // no log-spaced positions
  struct Case {
    double x;
    double result;  // NaN: stops outside the grid
  };
  const double stop = std::numeric_limits<double>::quiet_NaN();
  // The spacing is 1, so the snapping distance is 0.0001. 9.99991 must give 31 exactly, not the
  // 30.99973 of plain interpolation, while 10.0002 is too far out and stops.
  const Case cases[] = {{10.0, 31.0},    {10.00009, 31.0}, {9.99991, 31.0}, {-0.00009, 1.0},
                        {0.0, 1.0},      {10.0002, stop},  {-0.0002, stop}, {4.5, 14.5}};
  InterpolationScratch scratch;
  for (const auto& c : cases) {
    const double x = c.x;
    double result = 0.0;
    auto call = [&] {
      return INTERPLN(values.data(), 11, 1, &axis, 1, &x, 1, &result, 40, 0, 1, 2, s, scratch);
    };
    if (std::isnan(c.result)) {
      expect_stop(call, {"error in interpolation routine - point outside grids 1"});
    } else {
      EXPECT_EQ(call(), 0) << c.x;
      EXPECT_NEAR(result, c.result, 1e-12) << c.x;
      EXPECT_EQ(x, c.x);
    }
  }
}

TEST(GridLookupQuantity, LogarithmOfNegativeAndZeroShiftedStates) {
  GridLookupSettings s;
  s.GridOptions(2) = 1;
  s.GridOptions(4) = 1.0;  // wealth spaced in log(x + 1)
  // In levels this axis runs from 0 to 10, as log(0 + 1) = 0 and log(10 + 1) is the upper bound.
  const GridAxisRecord axis = make_grid_axis(0.0, std::log(11.0), 5);
  const std::vector<double> values = {1, 2, 3, 4, 5};
  InterpolationScratch scratch;
  double result = 0.0;
  // With shift 1, -1.5 asks for the logarithm of -0.5, which is NaN, and -1 for that of 0, which
  // is minus infinity; the two reach different stops.
  const double negative = -1.5, zero = -1.0;
  expect_stop([&] { INTERPLN(values.data(), 5, 1, &axis, 1, &negative, 1, &result, 40, 0, 1, 2, s, scratch); },
              {"error in XX evaluation"});
  expect_stop([&] { INTERPLN(values.data(), 5, 1, &axis, 1, &zero, 1, &result, 40, 0, 1, 2, s, scratch); },
              {"error in interpolation routine - point outside grids 1"});
}

TEST(GridLookupQuantity, EmptyBatchAndMissingValues) {
  const GridAxisRecord axis = make_grid_axis(0.0, 2.0, 3);
  const GridLookupSettings s;
  InterpolationScratch scratch;
  // c = 0: a point that would stop is not looked at, the results untouched.
  const std::vector<double> values = {1.0, -999.0, 3.0};
  // With c = 1 this NaN would stop the call, so a return of 0 shows that the point was never read.
  const double bad = std::nan("");
  double result = 42.0;
  EXPECT_EQ(INTERPLN(values.data(), 3, 1, &axis, 1, &bad, 0, &result, 40, 0, 1, 2, s, scratch), 0);
  EXPECT_EQ(result, 42.0);
  // A needed missing value comes back as status; the partial result is copied.
  const double points[2] = {0.25, 1.5};
  double results[2] = {-1, -1};
  // Both points need the middle node, which holds the marker. The first result is 0.75 * 1.0 from
  // the node at 0 alone, and the second is 0 rather than -1, so the caller's array is overwritten
  // even when the status is nonzero.
  EXPECT_EQ(INTERPLN(values.data(), 3, 1, &axis, 1, points, 2, results, 40, 0, 1, 2, s, scratch), 1);
  EXPECT_DOUBLE_EQ(results[0], 0.75);
  EXPECT_EQ(results[1], 0.0);
}

}  // namespace
