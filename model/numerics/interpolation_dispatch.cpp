#include "numerics/interpolation_dispatch.h"

#include <cmath>
#include <new>

#include "core/fatal.h"
#include "numerics/cubic_kernel.h"
#include "numerics/multilinear_kernel.h"
#include "numerics/nearest_node.h"

InterpolationKernel select_interpolation_kernel(int cubic_allowed,
                                                std::optional<InterpolationMethod> method) {
  if (!method) return cubic_allowed == 1 ? InterpolationKernel::kCubic
                                         : InterpolationKernel::kMultilinear;
  switch (*method) {
    case 1:
      return cubic_allowed == 1 ? InterpolationKernel::kCubic : InterpolationKernel::kMultilinear;
    case 2:
      return InterpolationKernel::kMultilinear;
    case 3:
      return InterpolationKernel::kNearestNode;
    default:
      return InterpolationKernel::kNotRecognised;
  }
}

int run_interpolation_kernel(InterpolationKernel kernel, const double* values, int value_count,
                             int d, const GridAxisRecord* axes, int non_negative,
                             const double* points, int c, double* results,
                             InterpolationScratch& scratch) {
  switch (kernel) {
    case InterpolationKernel::kCubic:
      return INTERP_CUBIC(values, value_count, d, axes, non_negative, points, c, results, scratch);
    case InterpolationKernel::kMultilinear:
      return INTERP_LIN(values, value_count, d, axes, points, c, results, scratch);
    case InterpolationKernel::kNearestNode:
      return interp_regular_grid_nd(values, value_count, d, axes, points, c, results, scratch);
    case InterpolationKernel::kNotRecognised:
      break;
  }
  fatal_stop({"interpolation method not recognised"});
}

namespace {

struct KernelCall {
  InterpolationKernel kernel;
  const double* values;
  int value_count;
  int d;
  const GridAxisRecord* axes;
  int non_negative;
  InterpolationScratch& scratch;

  int operator()(const double* point, double* result) const {
    return run_interpolation_kernel(kernel, values, value_count, d, axes, non_negative, point, 1,
                                    result, scratch);
  }
};

// One-variable polynomial extrapolation of the ray values to the target by
// Neville's scheme (as in Press et al., Numerical Recipes, polint), with a
// stopping rule: stop at a negligible correction; otherwise, at the last order
// or after more than four growing corrections, take the last estimate whose
// correction was below 1e-5, else the estimate before the smallest correction.
double neville_extrapolation(int ray_length, double target, InterpolationScratch& s) {
  const int R = ray_length;
  const double* X = s.ray_abscissae.data();
  const double* Y = s.ray_values.data();
  double* C = s.neville_c.data();
  double* D = s.neville_d.data();
  int ns = 1;
  double nearest = std::fabs(target - X[1]);
  for (int i = 1; i <= R; ++i) {
    const double gap = std::fabs(target - X[i]);
    if (gap < nearest) {
      nearest = gap;
      ns = i;
    }
    C[i] = Y[i];
    D[i] = Y[i];
  }
  double y = Y[ns];
  int q = ns - 1;
  if (R == 1) return y;
  double prev = 1e10;
  bool converged = false;
  double saved = 0.0;
  int increases = 0;
  for (int m = 1; m <= R - 1; ++m) {
    for (int i = 1; i <= R - m; ++i) {
      const double ho = X[i] - target;
      const double hp = X[i + m] - target;
      const double w = (C[i + 1] - D[i]) / (ho - hp);
      D[i] = hp * w;
      C[i] = ho * w;
    }
    double e;
    if (2 * q > R - m) {
      e = D[q];
      --q;
    } else {
      e = C[q + 1];
    }
    s.history_correction[m] = e;
    s.history_estimate[m] = y;
    y += e;
    if (std::fabs(e) < 1e-5) {
      converged = true;
      saved = y;
    }
    if (std::fabs(e) > std::fabs(prev)) ++increases;
    if (std::fabs(e) < 1e-10) return y;
    if (m == R - 1 || increases > 4) {
      if (converged) return saved;
      int best = 1;
      for (int h = 2; h <= m; ++h)
        if (std::fabs(s.history_correction[h]) < std::fabs(s.history_correction[best])) best = h;
      return s.history_estimate[best];
    }
    prev = e;
  }
  return y;
}

// Value at an off-grid point x (point j of a c-point matrix): interpolated at
// R points of the ray from the grid centre through x, from the boundary
// inwards one grid step of the dominant dimension apart, and extrapolated
// along that dimension. Returns the status of the kernel.
int extrapolate_off_grid(const KernelCall& kernel, const double* x, std::int64_t x_stride,
                         double* result) {
  const int d = kernel.d;
  const GridAxisRecord* axes = kernel.axes;
  InterpolationScratch& s = kernel.scratch;
  double* u = s.ray_offset.data();
  double* b = s.ray_boundary.data();
  double* step = s.ray_step.data();
  double* point = s.point.data();

  int a = -1;
  double largest = -1.0;
  for (int k = 0; k < d; ++k) {
    const double xk = x[k * x_stride];
    // A coordinate that is not a finite number has no ray.
    if (!std::isfinite(xk)) fatal_stop({"error in XX evaluation"});
    const double mid = (axes[k].lower + axes[k].upper) * 0.5;
    u[k] = xk * axes[k].step - mid * axes[k].step;
    const double r = std::fabs(u[k] / ((axes[k].count - 1.0) * 0.5));
    if (r > largest) {  // a one-point axis gives NaN and never wins
      largest = r;
      a = k;
    }
  }
  if (a < 0) fatal_stop({"error in XX evaluation"});
  // An axis of fewer than three points has no whole step inside its half:
  // the ray is then its boundary point alone.
  int R = static_cast<int>(std::floor((axes[a].count - 1.0) * 0.5));
  if (R < 1) R = 1;
  try {
    s.reserve_ray(R);
  } catch (const std::bad_alloc&) {
    fatal_stop({"Allocation error at - interp 1"});
  }
  for (int k = 0; k < d; ++k) {
    b[k] = u[k] / largest;
    step[k] = u[k] / std::fabs(u[a]);
  }
  for (int i = 1; i <= R; ++i) {
    for (int k = 0; k < d; ++k) {
      const double mid = (axes[k].lower + axes[k].upper) * 0.5;
      point[k] = axes[k].step != 0.0 ? (mid * axes[k].step + b[k]) / axes[k].step : mid;
    }
    double value = 0.0;
    const int status = kernel(point, &value);
    if (status != 0) return status;
    s.ray_values[i] = value;
    s.ray_abscissae[i] = point[a];
    for (int k = 0; k < d; ++k) b[k] -= step[k];
  }
  *result = neville_extrapolation(R, x[a * x_stride], s);
  return 0;
}

}  // namespace

int INTERP_PASS(const double* values, int value_count, int d, const GridAxisRecord* axes,
                int non_negative, double* points, int c, double* results, int cubic_allowed,
                std::optional<InterpolationMethod> method, InterpolationScratch& scratch) {
  for (int j = 0; j < c; ++j) results[j] = 0.0;
  if (c <= 0) return 0;
  scratch.reserve(d);
  const KernelCall kernel{select_interpolation_kernel(cubic_allowed, method),
                          values, value_count, d, axes, non_negative, scratch};
  double* point = scratch.point.data();
  for (int j = 0; j < c; ++j) {
    bool on_grid = true;
    for (int k = 0; k < d; ++k) {
      double& x = points[j + static_cast<std::int64_t>(k) * c];
      x = snap_to_axis_bounds(axes[k], x);
      on_grid = on_grid && axes[k].lower <= x && x <= axes[k].upper;
    }
    int status;
    if (on_grid) {
      for (int k = 0; k < d; ++k) point[k] = points[j + static_cast<std::int64_t>(k) * c];
      status = kernel(point, &results[j]);
    } else {
      status = extrapolate_off_grid(kernel, points + j, c, &results[j]);
    }
    if (status != 0) return status;
  }
  return 0;
}

int INTERP(const double* values, int value_count, int d, const GridAxisRecord* axes,
           int non_negative, double* points, int c, double* results, int cubic_allowed,
           std::optional<InterpolationMethod> method, InterpolationScratch& scratch) {
  return run_interpolation_kernel(select_interpolation_kernel(cubic_allowed, method), values,
                                  value_count, d, axes, non_negative, points, c, results, scratch);
}
