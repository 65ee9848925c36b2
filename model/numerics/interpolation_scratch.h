#pragma once
// Work storage of the interpolation routines, one per thread. It is sized once
// for the largest number of interpolated dimensions the thread will meet and
// grows only if a larger call comes, so the calls in the solution's and the
// simulation's inner loops never allocate. The cubic kernel's 4^d stencil is
// sized apart, on the first cubic call or by reserve_stencil, so a thread that
// interpolates multilinearly over many dimensions never holds one. A thread
// passes its own scratch; no two threads may share one.

#include <cstdint>
#include <vector>

class InterpolationScratch {
 public:
  explicit InterpolationScratch(int max_dimensions = 7, int max_points = 1) {
    reserve(max_dimensions, max_points);
  }

  // Makes room for calls of up to d dimensions and c points.
  void reserve(int d, int c = 1) {
    if (d > dimensions_) grow_dimensions(d);
    if (c > points_) grow_points(c);
  }
  void reserve_stencil(int d) {
    if (d > stencil_dimensions_) grow_stencil(d);
  }
  void reserve_points(int c, int d) {
    if (static_cast<std::int64_t>(c) * d > point_cells_) grow_point_cells(c, d);
  }

  // Kernel work of one point.
  std::vector<double> stencil;           // 4^d cubic stencil values
  std::vector<double> contraction;       // 4^(d-1) partial sums of the stencil
  std::vector<double> weights;           // 2^d corner weights
  std::vector<std::int64_t> corners;     // 2^d corner node offsets
  std::vector<int> counts;               // d point counts
  std::vector<std::int64_t> strides;     // d value strides
  std::vector<double> point;             // one point handed to a kernel
  std::vector<double> fractions, inner_fractions;      // d reals each, for the kernels
  std::vector<double> ray_offset, ray_boundary, ray_step;  // d reals each, for the dispatcher
  std::vector<std::int64_t> node_elements;             // c nearest-node elements

  // Off-grid extrapolation along a ray of R points (1-based, element 0 unused).
  std::vector<double> neville_c, neville_d, ray_abscissae, ray_values, history_correction,
      history_estimate;
  // Makes room for a ray of R points; may allocate (off-grid points only).
  void reserve_ray(int ray_length);

  // Lookups: the work copy of the points and their results.
  std::vector<double> work_points, work_results;

 private:
  void grow_dimensions(int d);
  void grow_points(int c);
  void grow_stencil(int d);
  void grow_point_cells(int c, int d);

  int dimensions_ = 0;
  int stencil_dimensions_ = -1;
  int points_ = 0;
  std::int64_t point_cells_ = 0;
};
