#pragma once
// One point at a time read from quantities stored on one age's continuous grid,
// as INTERPLN reads a single point, for a caller that reads many points of the
// same grid (the expected next-period value of every candidate decision reads
// each of its out-turn points). What INTERPLN works out again at every call
// (the axes' counts and strides, which positions are log-spaced, the kernel)
// is settled once here, and a multilinear read goes straight to the kernel:
// the same arithmetic in the same order, so the same bits, and the same stops.
// Other kernels, and grids of more dimensions than a reader holds, are read
// through INTERPLN itself.

#include <array>
#include <cstdint>
#include <optional>

#include "numerics/grid_axis_record.h"
#include "numerics/grid_lookup_settings.h"
#include "numerics/interpolation_dispatch.h"
#include "numerics/interpolation_scratch.h"

class LinearPointReader {
 public:
  static constexpr int kMaxDimensions = 8;

  // The d axes and the layout must outlive the reader's reads.
  LinearPointReader(int d, const GridAxisRecord* axes, const ContinuousLayout& layout,
                    int cubic_allowed, std::optional<InterpolationMethod> method);

  // The quantity `values` at one point of d coordinates in the units of the
  // state variables; the status and stops are INTERPLN's.
  int read(const double* values, int value_count, const double* point, double& result,
           InterpolationScratch& scratch) const;

 private:
  int d_;
  const GridAxisRecord* axes_;
  const ContinuousLayout* layout_;
  int cubic_allowed_;
  std::optional<InterpolationMethod> method_;
  bool direct_ = false;  // multilinear over at most kMaxDimensions axes
  std::array<int, kMaxDimensions> counts_{};
  std::array<std::int64_t, kMaxDimensions> strides_{};
  std::array<bool, kMaxDimensions> log_spaced_{};
  std::array<double, kMaxDimensions> log_shift_{};
};
