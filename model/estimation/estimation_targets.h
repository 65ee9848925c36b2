#pragma once
// The data an estimation fits the model to, sized by the job loader for an
// estimation job: M = moment_count moments in the moment layout of the
// simulated moments, F = first_stage_count first-stage parameters.

#include "core/arrays.h"

struct EstimationTargets {
  Vec1<double> target_moments;            // M
  Array2<double> data_moment_covariance;  // M x M, of the target moments in the data
  Array2<double> first_stage_covariance;  // F x F
  // Allocated beside the others for the targets' load; no estimation routine
  // reads them.
  Array2<double> second_moment_matrix;  // M x M
  Vec1<double> first_stage_values;      // F
};
