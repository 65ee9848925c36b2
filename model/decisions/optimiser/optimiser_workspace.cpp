/*
 * Sizes the work vectors for n choice variables, working down from the whole workspace to its
 * parts. A search run on a part alone needs only that part's size_for, but it must come before the
 * first indexed access.
 */
#include "decisions/optimiser/optimiser_workspace.h"

void SimplexWorkspace::size_for(std::int32_t n) {
  const auto vertices = static_cast<std::size_t>(n) + 1;
  // The outer vectors only grow: after n = 5, a call with n = 2 leaves six slots and resizes the
  // first three.
  if (vertex.size() < vertices) {
    vertex.resize(vertices);
    reordered.resize(vertices);
  }
  for (std::size_t j = 0; j < vertices; ++j) {
    vertex[j].resize(n);
    reordered[j].resize(n);
  }
  value.resize(n + 1);
  reordered_value.resize(n + 1);
  rank.resize(n + 1);
  centroid.resize(n);
  reflected.resize(n);
  expanded.resize(n);
  contracted.resize(n);
}

void LineWorkspace::size_for(std::int32_t n) {
  for (Vec1<double>* v : {&start, &a, &b, &best, &second, &previous, &trial, &lower_point,
                          &bracket_trial})
    v->resize(n);
}

void DirectionSetWorkspace::size_for(std::int32_t n) {
  for (Vec1<double>* v : {&lower, &upper, &point, &iteration_start, &extrapolated, &direction,
                          &segment_start, &segment_end, &candidate, &order_key})
    v->resize(n);
  order.resize(n);
  directions.resize(n, n);
  // This line workspace is a separate object from the one OptimiserWorkspace holds directly, so
  // both need sizing.
  line.size_for(n);
}

void OptimiserWorkspace::size_for(std::int32_t n) {
  lower.resize(n);
  upper.resize(n);
  point.resize(n);
  simplex.size_for(n);
  line.size_for(n);
  direction_set.size_for(n);
}
