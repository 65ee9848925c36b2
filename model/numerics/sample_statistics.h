#pragma once
// Sample statistics of the analyses.

#include <cstdint>

#include "core/arrays.h"

// The calibration sample: R rows of (value, weight). The calibration analysis
// clears it, fills rows 1..n and asks for the statistics.
using CalibrationSample = Array2<double>;

// Weighted mean and variance (no small-sample correction) of rows 1..n, both
// divided by the weight total of all rows. Returns the mean.
double compute_weighted_mean_variance(const CalibrationSample& calibration_sample, double& mean,
                                      double& variance, std::int32_t n);

// Unbiased sample variance of x(1..n) by the one-pass formula
// (n sum x^2 - (sum x)^2) / (n (n - 1)).
double sample_variance(const Vec1<double>& x, std::int32_t n);
