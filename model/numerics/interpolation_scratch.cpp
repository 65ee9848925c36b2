/*
 * Sizes the work vectors in groups, each grown apart from the others, so that a call no larger
 * than an earlier one finds its room ready. Growing overwrites what the vectors of the group held
 * and may move their storage, so room has to be reserved before a value is stored or a pointer
 * taken.
 */
#include "numerics/interpolation_scratch.h"

#include <algorithm>

void InterpolationScratch::grow_dimensions(int d) {
  dimensions_ = d;
  const std::size_t n = static_cast<std::size_t>(d);
  weights.assign(std::size_t{1} << n, 0.0);
  corners.assign(std::size_t{1} << n, 0);
  counts.assign(n, 0);
  strides.assign(n, 0);
  point.assign(n, 0.0);
  fractions.assign(n, 0.0);
  inner_fractions.assign(n, 0.0);
  ray_offset.assign(n, 0.0);
  ray_boundary.assign(n, 0.0);
  ray_step.assign(n, 0.0);
}

void InterpolationScratch::grow_stencil(int d) {
  stencil_dimensions_ = d;
  const std::size_t n = static_cast<std::size_t>(d);
  stencil.assign(std::size_t{1} << (2 * n), 0.0);
  // At d = 3 the stencil has 64 values and this 16; the guard keeps the unsigned n - 1 from
  // wrapping round at d = 0.
  contraction.assign(std::size_t{1} << (2 * (n > 0 ? n - 1 : 0)), 0.0);
}

void InterpolationScratch::grow_points(int c) {
  points_ = c;
  node_elements.assign(static_cast<std::size_t>(c), 0);
  work_results.assign(static_cast<std::size_t>(c), 0.0);
}

void InterpolationScratch::grow_point_cells(int c, int d) {
  point_cells_ = static_cast<std::int64_t>(c) * d;
  work_points.assign(static_cast<std::size_t>(std::max<std::int64_t>(point_cells_, 0)), 0.0);
}

void InterpolationScratch::reserve_ray(int ray_length) {
  const std::size_t n = static_cast<std::size_t>(ray_length) + 1;
  // The six vectors are sized together here, so the length of one stands for all.
  if (neville_c.size() >= n) return;
  for (auto* v : {&neville_c, &neville_d, &ray_abscissae, &ray_values, &history_correction,
                  &history_estimate})
    v->assign(n, 0.0);
}
