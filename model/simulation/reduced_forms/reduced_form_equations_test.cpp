#include "simulation/reduced_forms/reduced_form_equations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/fatal.h"
#include "numerics/normal_distribution.h"

namespace {

struct Coefficients {
  Array3<double> table{99, 8, 2};
  ReducedFormCoefficients B{table, 2};
  double& operator()(int row, int equation) { return table(row, equation, 2); }
};

OptionRecord employment_options(double e22, double e23) {
  OptionRecord eo("EmploymentOptions", 40);
  eo(22) = e22;
  eo(23) = e23;
  return eo;
}

}  // namespace

TEST(ReducedFormEquations, CoefficientLayerOutsideTheTableStops) {
  Array3<double> table(99, 8, 2);
  EXPECT_THROW(ReducedFormCoefficients(table, 0), FatalStop);
  EXPECT_THROW(ReducedFormCoefficients(table, 3), FatalStop);
  Array3<double> short_table(98, 8, 1);
  EXPECT_THROW(ReducedFormCoefficients(short_table, 1), FatalStop);
}

TEST(ReducedFormEquations, PartAndFullTimeCodesByTheEmploymentCategories) {
  const struct {
    double e22, e23, f, part, full;
  } cases[] = {
      {0, 9, 0.7, 1, 2},  // hours not categorised
      {1, 2, 0.7, 0, 1},  // two categories: work is code 1
      {1, 3, 0.7, 1, 2},  // three categories
      {1, 7, 0.1, 1, 4},  // a = 2: part NINT(0.2) + 1, full 2 + 2 + 0
      {1, 7, 0.9, 3, 6},  // part NINT(1.8) + 1, full 2 + 2 + 2
      {1, 4, 0.9, 1, 3},  // a = 0.5: part NINT(0.45) + 1, full NINT(0.5) + 2 + 0
  };
  for (const auto& c : cases) {
    const EmploymentCodes codes = part_and_full_time_codes(employment_options(c.e22, c.e23), c.f);
    EXPECT_EQ(codes.first, c.part) << c.e23 << " " << c.f;
    EXPECT_EQ(codes.second, c.full) << c.e23 << " " << c.f;
  }
}

// A couple with two offers: cut points at probabilities 0.1, 0.2, ..., 0.5
// (no other term), so u falls in a known interval and leaves it rescaled to
// its middle, f = 0.5. With seven categories (a = 2) the part-time code is
// NINT(1) + 1 = 2 and the full-time code min(7, 2 + 2 + 1) = 5, the same f
// serving both adults.
TEST(ReducedFormEquations, TwoEarnerOrderedLogitOutcomesAndRescaledDraw) {
  Coefficients B;
  for (int k = 95; k <= 99; ++k) {
    const double p = (k - 94) / 10.0;
    B(k, kTwoEarnerEmployment) = std::log(p / (1 - p));
  }
  const OptionRecord eo = employment_options(1, 7);
  const struct {
    double u, emp1, emp2;
  } cases[] = {{0.05, 0, 0}, {0.15, 2, 0}, {0.25, 2, 2}, {0.35, 5, 0}, {0.45, 5, 2}, {0.75, 5, 5}};
  for (const auto& c : cases) {
    double u = c.u;
    const EmploymentCodes codes =
        reduced_form_employment(B.B, eo, ReducedFormTerms{}, 1, true, true, u);
    EXPECT_NEAR(u, 0.5, 1e-12) << c.u;
    EXPECT_EQ(codes.first, c.emp1) << c.u;
    EXPECT_EQ(codes.second, c.emp2) << c.u;
  }
}

// One adult with an offer: the reference adult when it holds one, else the
// partner; without any offer both are 0 and the draw is untouched.
TEST(ReducedFormEquations, OneEarnerAndNoOffer) {
  Coefficients B;
  B(95, kOneEarnerEmployment) = 0.0;            // P95 = 0.5 at m = 0
  B(96, kOneEarnerEmployment) = std::log(3.0);  // P96 = 0.75
  B(1, kOneEarnerEmployment) = 1.0;             // children 0-5 shift m
  const OptionRecord eo = employment_options(0, 0);
  ReducedFormTerms x;
  double u = 0.6;
  EmploymentCodes codes = reduced_form_employment(B.B, eo, x, 1, true, false, u);
  EXPECT_EQ(codes.first, 1.0);
  EXPECT_EQ(codes.second, 0.0);
  EXPECT_NEAR(u, 0.4, 1e-12);
  u = 0.9;
  codes = reduced_form_employment(B.B, eo, x, 1, false, true, u);
  EXPECT_EQ(codes.first, 0.0);
  EXPECT_EQ(codes.second, 2.0);
  EXPECT_NEAR(u, 0.6, 1e-12);
  // m = 1: P95 = logistic(-1).
  x.children[0] = 1.0;
  u = 0.2;
  codes = reduced_form_employment(B.B, eo, x, 1, true, false, u);
  EXPECT_EQ(codes.first, 0.0);
  EXPECT_NEAR(u, 0.2 / logistic(-1.0), 1e-12);
  u = 0.3;
  codes = reduced_form_employment(B.B, eo, x, 1, false, false, u);
  EXPECT_EQ(codes.first, 0.0);
  EXPECT_EQ(codes.second, 0.0);
  EXPECT_EQ(u, 0.3);
}

// Decile effects by the band of the pension-age distance; the age effect of
// distance d is row 84 + d, so the clamped ends read rows 38 and 93.
TEST(ReducedFormEquations, DecileBandsAndAgeRows) {
  Coefficients B;
  for (int k = 1; k <= 99; ++k) B(k, 6) = k;
  const struct {
    int distance, decile, row;
  } deciles[] = {{-46, 3, 9}, {-18, 10, 16}, {-17, 1, 17}, {-6, 4, 20}, {-5, 1, 27}, {9, 10, 36}};
  for (const auto& c : deciles) EXPECT_EQ(decile_effect(B.B, 6, c.distance, c.decile), c.row);
  EXPECT_EQ(age_effect(B.B, 6, kLowestDistance), 38);
  EXPECT_EQ(age_effect(B.B, 6, kHighestDistance), 93);
}

// The hazard reads rows 85 + d and 84 + d, both floored at row 69, and leaves
// out the pension-in-payment term.
TEST(ReducedFormEquations, TakeUpHazard) {
  Coefficients B;
  const int e = kTakeUpSingle + 1;  // couple
  B(95, e) = -1.0;
  B(6, e) = 50.0;  // never read
  B(69, e) = 0.3;
  B(84, e) = 0.0;
  B(85, e) = 2.0;
  ReducedFormTerms x;
  x.pension_in_payment = 1.0;
  x.distance = 0;
  const double H = logistic(1.0) - logistic(-1.0);
  double u = 0.5 * H;
  EXPECT_TRUE(reduced_form_take_up(B.B, x, 1, true, u));
  EXPECT_NEAR(u, 0.5, 1e-12);
  u = H + 0.5 * (1 - H);
  EXPECT_FALSE(reduced_form_take_up(B.B, x, 1, true, u));
  EXPECT_NEAR(u, 0.5, 1e-12);
  // Far below the pension age both rows are 69: no hazard, the draw stays.
  x.distance = -40;
  u = 0.01;
  EXPECT_FALSE(reduced_form_take_up(B.B, x, 1, true, u));
  EXPECT_EQ(u, 0.01);
}

TEST(ReducedFormEquations, ParticipationAndItsCertainEdge) {
  Coefficients B;
  const int e = kParticipationSingle;
  B(95, e) = 0.0;  // P = 0.5
  ReducedFormTerms x;
  double u = 0.2;
  EXPECT_EQ(reduced_form_participation(B.B, x, 1, false, u), 1);
  EXPECT_NEAR(u, 0.4, 1e-12);
  u = 0.7;
  EXPECT_EQ(reduced_form_participation(B.B, x, 1, false, u), 0);
  EXPECT_NEAR(u, 0.4, 1e-12);
  // P within 1e-5 of 1 and u at or above it: no outcome, the draw stays.
  B(95, e) = 40.0;
  u = 1.0 - 1e-18;
  const double P = logistic(40.0);
  ASSERT_GE(u, P);
  EXPECT_EQ(reduced_form_participation(B.B, x, 1, false, u), -1);
  EXPECT_EQ(u, 1.0 - 1e-18);
}

TEST(ReducedFormEquations, ConsumptionRatioAtTheNormalQuantile) {
  Coefficients B;
  const int e = kConsumptionSingle + 1;
  B(95, e) = std::log(0.7);
  B(96, e) = 0.2;
  B(2, e) = 0.1;  // children 6-12
  B(6, e) = 0.05;
  B(16 + 4, e) = 0.03;  // decile 4 at -18 < d <= -6
  B(84 - 10, e) = -0.02;
  ReducedFormTerms x;
  x.children[1] = 2;
  x.pension_in_payment = 1;
  x.distance = -10;
  const double u = 0.8;
  EXPECT_NEAR(reduced_form_consumption_ratio(B.B, x, 4, true, u),
              std::exp(0.2 + 0.05 + 0.03 - 0.02 + std::log(0.7) + 0.2 * INV_CUM_NORM(u, 0, 1)),
              1e-12);
}
