/*
 * Checks both variance functions against small samples worked by hand.
 */
#include "numerics/sample_statistics.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleStatistics, WeightedMeanAndVarianceDivideByTheWholeWeightColumn) {
  CalibrationSample sample(4, 2);  // cleared, rows 1 and 2 filled
  sample(1, 1) = 1.0;
  sample(1, 2) = 1.0;
  sample(2, 1) = 3.0;
  sample(2, 2) = 1.0;
  const struct {
    // With n = 1 the weight total is still 2, so the mean is 1 / 2 = 0.5 and the variance 0.5 *
    // 0.5 / 2 = 0.125.
    std::int32_t n;
    double mean, variance;
  } cases[] = {{2, 2.0, 1.0}, {1, 0.5, 0.125}};
  for (const auto& c : cases) {
    double mean = -1, variance = -1;
    EXPECT_DOUBLE_EQ(compute_weighted_mean_variance(sample, mean, variance, c.n), c.mean);
    EXPECT_DOUBLE_EQ(mean, c.mean);
    EXPECT_DOUBLE_EQ(variance, c.variance);
  }
}

TEST(SampleStatistics, UnbiasedSampleVariance) {
  Vec1<double> x(5);
  for (int i = 1; i <= 5; ++i) x(i) = i;
  // Sum 10 and sum of squares 30 give (4 * 30 - 100) / 12 = 5 / 3.
  EXPECT_DOUBLE_EQ(sample_variance(x, 4), 5.0 / 3.0);
  EXPECT_DOUBLE_EQ(sample_variance(x, 5), 2.5);
}

}  // namespace
