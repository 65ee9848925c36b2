#include "numerics/normal_distribution.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/fatal.h"

namespace {

TEST(NormalDistribution, CdfAgreesWithTextbookTable) {
  // Abramowitz and Stegun table 26.1 values of Phi(x).
  const struct {
    double x, phi;
  } cases[] = {
      {0.0, 0.5},
      {1.0, 0.8413447460685429},
      {-1.0, 0.15865525393145707},
      {1.959963984540054, 0.975},
      {3.0, 0.9986501019683699},
      {-5.0, 2.866515718791939e-07},
      {-8.0, 6.22096057427178e-16},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(compute_normal_cdf(c.x, 0.0, 1.0) / c.phi, 1.0, 1e-13) << c.x;
  EXPECT_DOUBLE_EQ(compute_normal_cdf(12.0, 10.0, 2.0), compute_normal_cdf(1.0, 0.0, 1.0));
}

TEST(NormalDistribution, InverseAgreesWithTextbookQuantiles) {
  const struct {
    double p, z;
  } cases[] = {
      {0.975, 1.959963984540054},  {0.025, -1.959963984540054},
      {0.000001, -4.753424308822899}, {0.999999, 4.753424308822899},
      {0.9, 1.2815515655446004},   {0.3, -0.5244005127080407},
      {0.7, 0.5244005127080407},   {1e-10, -6.361340902404056},
      {1e-15, -7.941345326170997}, {0.5 + 2e-9, 5.013256549262001e-09},
  };
  // The corrections stop once erfc is met within 1e-9 absolute: in the far
  // tails (p below 1e-9) that leaves a few 1e-8 on the quantile.
  for (const auto& c : cases)
    EXPECT_NEAR(INV_CUM_NORM(c.p, 0.0, 1.0), c.z, c.p < 1e-9 ? 5e-8 : 1e-9) << c.p;
  // Symmetric about the mean; scaled by the mean and standard deviation.
  EXPECT_NEAR(INV_CUM_NORM(0.3, 4.0, 2.0) + INV_CUM_NORM(0.7, 4.0, 2.0), 8.0, 1e-12);
  EXPECT_NEAR(INV_CUM_NORM(0.975, 10.0, 3.0), 10.0 + 3.0 * 1.959963984540054, 1e-8);
}

TEST(NormalDistribution, InverseRoundTripsAcrossTheTails) {
  for (double z = -8.0; z <= 8.0; z += 0.05) {
    const double p = compute_normal_cdf(z, 0.0, 1.0);
    if (std::fabs(p - 0.5) <= 1e-9) continue;
    const double back = INV_CUM_NORM(p, 0.0, 1.0);
    // The inverse reaches erfc within 1e-9 absolute before its last correction.
    EXPECT_NEAR(compute_normal_cdf(back, 0.0, 1.0), p, 1e-12 + 1e-9 * p) << z;
    // Near 1 a double holds the upper tail to few digits, so the quantile is
    // compared on the lower side and the near side of the upper one only.
    if (z < 5.0) {
      EXPECT_NEAR(back, z, p > 1e-6 ? 1e-9 : 1e-7) << z;
    }
  }
}

TEST(NormalDistribution, HalfReturnsTheMeanExactly) {
  for (double p : {0.5, 0.5 + 0.99e-9, 0.5 - 0.99e-9, 0.5 + 5e-10})
    EXPECT_EQ(INV_CUM_NORM(p, 3.25, 2.0), 3.25) << p;
}

TEST(NormalDistribution, CertainProbabilitiesGiveInfiniteQuantiles) {
  EXPECT_EQ(INV_CUM_NORM(0.0, 1.0, 2.0), -INFINITY);
  EXPECT_EQ(INV_CUM_NORM(1.0, 1.0, 2.0), INFINITY);
}

TEST(NormalDistribution, ProbabilityOutsideTheUnitIntervalStops) {
  for (double p : {-0.1, 1.1, std::nan("")}) {
    try {
      INV_CUM_NORM(p, 0.0, 1.0);
      ADD_FAILURE() << "no stop for " << p;
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.lines(), (std::vector<std::string>{
                                  "problem in evaluation of probability",
                                  "for inverting cumulative normal distribution"}));
      EXPECT_EQ(stop.prompt(), "press enter to exit");
    }
  }
}

TEST(NormalDistribution, BracketingSearchFindsTheQuantile) {
  const struct {
    double p;
    std::int32_t flag;
    double start, z;
  } cases[] = {
      {0.975, 0, 99.0, 1.959963984540054},   // start ignored without the flag
      {0.975, 1, 1.9, 1.959963984540054},
      {0.025, 1, 2.0, -1.959963984540054},
      {0.2, 0, 0.0, -0.8416212335729143},
  };
  for (const auto& c : cases) {
    double value = c.start;
    ZERO_INVNORM(c.p, 1.0, 2.0, value, c.flag);
    EXPECT_NEAR(value, 1.0 + 2.0 * c.z, 2e-6) << c.p;
  }
  // Beyond [-6, 6] the nearer end is taken.
  double value = 0.0;
  ZERO_INVNORM(1e-12, 0.0, 1.0, value, 0);
  EXPECT_EQ(value, -6.0);
  ZERO_INVNORM(1.0 - 1e-12, 0.0, 1.0, value, 0);
  EXPECT_EQ(value, 6.0);
}

}  // namespace
