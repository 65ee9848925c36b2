#include "numerics/zero_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/fatal.h"

namespace {

struct Search {
  double root = NAN;
  std::int32_t status = -1;
};

Search search(double x0, double x1, std::int32_t id, std::vector<double> params, double tol,
              std::int32_t values_given = 0, double f0 = 0, double f1 = 0) {
  Search s;
  ZERO_SEARCH(x0, x1, s.root, id, f0, f1, values_given, 0, {}, 3, params, tol, s.status);
  return s;
}

double fn(double x, std::int32_t id, std::vector<double> params) {
  double f;
  FN_ZERO(x, f, id, 0, {}, 3, params);
  return f;
}

TEST(ZeroSearch, NormalQuantileOfBothBrackets) {
  const Search s = search(-5.0, 5.0, kZeroNormalQuantile, {0.0, 0.975, 1.0}, 1e-7);
  EXPECT_NEAR(s.root, 1.959964, 5e-7);
  EXPECT_EQ(s.status, kZeroWideBracket);  // the half-bracket met the tolerance, not the bracket
  const Search reversed = search(5.0, -5.0, kZeroNormalQuantile, {2.0, 0.025, 0.5}, 1e-9);
  EXPECT_NEAR(reversed.root, 2.0 - 0.5 * 1.959963984540054, 1e-8);
}

TEST(ZeroSearch, LogAxisShiftPlacesThePensionAxis) {
  const std::vector<double> params{100.0, 21.0, 12.0};
  const Search s = search(1.0, 1e10, kZeroLogAxisShift, params, 1e-7);
  EXPECT_NE(s.status, kZeroNoSignChange);
  EXPECT_NEAR(s.root, 403.35, 0.01);
  EXPECT_NEAR(fn(s.root, kZeroLogAxisShift, params), 0.0, 1e-5);
  // 21 points equally spaced in ln(w + shift) from 0 to 200: point 12 at 100.
  const double low = std::log(s.root), high = std::log(200.0 + s.root);
  const double point12 = std::exp(low + 11.0 / 20.0 * (high - low)) - s.root;
  EXPECT_NEAR(point12, 100.0, 1e-4);
}

TEST(ZeroSearch, NoSignChangeReturnsTheSmallerEndWithoutEvaluating) {
  // Values given: the function is never evaluated, so an unknown id passes.
  const struct {
    double f0, f1, root;
  } cases[] = {{2.0, 1.0, 7.0}, {1.0, 2.0, 3.0}, {-1.0, -1.0, 3.0}};
  for (const auto& c : cases) {
    const Search s = search(3.0, 7.0, 99, {0, 0, 0}, 1e-7, 1, c.f0, c.f1);
    EXPECT_EQ(s.status, kZeroNoSignChange);
    EXPECT_EQ(s.root, c.root);
  }
  const Search evaluated = search(3.0, 7.0, kZeroNormalQuantile, {0.0, 0.975, 1.0}, 1e-7);
  EXPECT_EQ(evaluated.status, kZeroNoSignChange);
  EXPECT_EQ(evaluated.root, 3.0);  // |F(3)| < |F(7)|
}

TEST(ZeroSearch, ExactZeroAtTheLowerEndStillNarrowsTheBracket) {
  // F(0) = 0.5 - Phi(0) = 0 exactly.
  const Search s = search(0.0, 4.0, kZeroNormalQuantile, {0.0, 0.5, 1.0}, 1e-7);
  EXPECT_NE(s.root, 0.0);
  EXPECT_LT(std::fabs(s.root), 1e-6);
}

TEST(ZeroSearch, GivenValuesAreTrustedEvenWhenWrong) {
  // True values at the ends have the same sign; given ones with a sign change
  // make the search run on [3, 7] and end at the end with the smaller |F|.
  const Search s = search(3.0, 7.0, kZeroNormalQuantile, {0.0, 0.975, 1.0}, 1e-7, 1, 1.0, -1.0);
  EXPECT_NE(s.status, kZeroNoSignChange);
  EXPECT_GE(s.root, 3.0);
  EXPECT_LE(s.root, 3.0 + 1e-5);
}

TEST(ZeroSearch, NarrowStartingBracketConvergesAtOnce) {
  const Search s = search(1.0, 1.0 + 1e-9, kZeroNormalQuantile, {1.0, 0.5, 1.0}, 1e-7);
  EXPECT_EQ(s.status, kZeroConverged);
  EXPECT_DOUBLE_EQ(s.root, 1.0 + 0.5e-9);
}

TEST(ZeroSearch, UnknownFunctionIdStops) {
  try {
    search(1.0, 2.0, 3, {0, 0, 0}, 1e-7);
    ADD_FAILURE() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines(),
              std::vector<std::string>{"function id for evaluation of zero not recognised"});
    EXPECT_EQ(stop.prompt(), "press enter to exit");
  }
  double f;
  EXPECT_THROW(FN_ZERO(1.0, f, 0, 0, {}, 3, std::vector<double>{0, 0, 0}), FatalStop);
}

}  // namespace
