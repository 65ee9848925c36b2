#pragma once
// What the stages of an estimation share while it runs: the moment weighting
// matrix W that the loss reads, the iteration history, the count of loss
// evaluations of the current optimiser run and the rows of the moment sample
// measured at its first evaluation. The two-stage estimation owns one for as
// long as it runs.

#include <cstdint>

#include "core/arrays.h"

inline constexpr int kHistoryRowsPerFile = 1000;

struct EstimationState {
  Array2<double> moment_weighting_matrix;   // M x M
  Array2<double> estimation_history_table;  // 1000 x (n + M + 1)
  std::int32_t estimation_iteration = 0;
  double sample_rows = 0.0;
};
