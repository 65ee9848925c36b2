/*
 * Computes a weighted mean and variance, and an unweighted sample variance, over the leading n
 * entries of 1-based arrays, and stops through internal_error when n exceeds what the array holds.
 */
#include "numerics/sample_statistics.h"

#include <algorithm>

#include "core/fatal.h"
#include "core/text.h"

double compute_weighted_mean_variance(const CalibrationSample& calibration_sample, double& mean,
                                      double& variance, std::int32_t n) {
  const std::int64_t rows = calibration_sample.extent(1);
  if (calibration_sample.extent(2) < 2 || n > rows)
    internal_error(format("weighted statistics of %d rows asked of a calibration sample of "
                          "%lld rows and %lld columns",
                          n, static_cast<long long>(rows),
                          static_cast<long long>(calibration_sample.extent(2))));
  double total_weight = 0.0;
  // The total covers every row while the sums below stop at n, so a nonzero weight left in a row
  // after n changes both results.
  for (std::int64_t row = 1; row <= rows; ++row) total_weight += calibration_sample(row, 2);
  double weighted_sum = 0.0;
  for (std::int32_t row = 1; row <= n; ++row)
    weighted_sum += calibration_sample(row, 1) * calibration_sample(row, 2);
  mean = weighted_sum / total_weight;
  double squares = 0.0;
  // A second pass, since the deviations need the finished mean.
  for (std::int32_t row = 1; row <= n; ++row) {
    const double deviation = calibration_sample(row, 1) - mean;
    squares += calibration_sample(row, 2) * deviation * deviation;
  }
  variance = squares / total_weight;
  return mean;
}

double sample_variance(const Vec1<double>& x, std::int32_t n) {
  if (n > x.size())
    internal_error(format("sample variance of %d values asked of a vector of %lld", n,
                          static_cast<long long>(x.size())));
  double sum = 0.0, sum_squares = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    sum += x(i);
    sum_squares += x(i) * x(i);
  }
  // The cast comes first so that n (n - 1) is formed in double and cannot overflow 32 bits; n must
  // be at least 2.
  return (n * sum_squares - sum * sum) / (static_cast<double>(n) * (n - 1));
}
