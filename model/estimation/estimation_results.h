#pragma once
// The results of one estimation stage, written to the job directory as
// est_stats1.xls (after the initial estimation) or est_stats2.xls (after the
// optimal one), filled from the template analysis_files/est_statistics.xls:
//   sheet "est stats" from A3: one row per estimated parameter: its slot
//     (1 to 9), the estimate, its standard error (square root of the
//     diagonal of the estimates' variance);
//   sheet "fitted moment" from A3: one row per moment: its number, the
//     target, the simulated moment, the deviation;
//   sheet "VCV" from A3: the n x n variance-covariance matrix of the
//     estimates.
// The sandwich of the two-stage estimation is taken with Omega = N (S + Q),
// N the sample rows, S and Q covariances of moment means: it is the variance
// of sqrt(N) (estimate - truth), N times the estimates' own. What is written
// is the estimates' own variance, the sandwich with S + Q.
// By the analyses' output rule, and as CSV tables in anals also when the
// template is absent: est_stats<k>_est_stats.csv, est_stats<k>_fitted_moment.csv
// and est_stats<k>_VCV.csv.

#include <vector>

#include "core/arrays.h"
#include "core/job.h"

struct EstimationStageResult {
  int stage = 1;               // 1 initial, 2 optimal
  std::vector<int> slots;      // slot of each estimated parameter
  Vec1<double> estimate;       // n
  Vec1<double> deviations;     // M, at the estimate
  Array2<double> moment_covariance;  // M x M, Omega of the stage
  Array2<double> jacobian;     // M x n
  Array2<double> vcv;          // n x n, the sandwich with Omega: of sqrt(N) x the estimate
  Array2<double> estimate_variance;  // n x n, the sandwich with S + Q: of the estimate
};

void write_estimation_results(const Job& job, const EstimationStageResult& result);
