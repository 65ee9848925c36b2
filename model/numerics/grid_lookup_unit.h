#pragma once
// INT_DISGRID: one solved quantity read at the full states of N benefit units
// of one age. A state holds the continuous positions at the bottom, then the
// discrete positions, then the demographic block (adults, child counts) at the
// top. The unit's discrete cell selects a contiguous block of the age's values;
// the continuous positions are mapped onto the grid as INTERPLN maps them and
// interpolated within that block.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "numerics/grid_axis_record.h"
#include "numerics/grid_lookup_settings.h"
#include "numerics/interpolation_dispatch.h"
#include "numerics/interpolation_scratch.h"
#include "numerics/multilinear_kernel.h"

// states: N x F, unit index fastest, untransformed and not modified; axes: the
// F axis records of the age. Stops on a state off the grid, on a discrete or
// demographic position whose index lies outside its dimension, on a block
// outside the values, and, with a dump of the age and the state, when the
// interpolation meets a node without a solved value.
void INT_DISGRID(const double* values, int value_count, int F, const GridAxisRecord* axes,
                 int non_negative, const double* states, int N, double* results, int age,
                 int cubic_allowed, int annuity_switch, std::optional<InterpolationMethod> method,
                 const GridLookupSettings& settings, InterpolationScratch& scratch);

// How a discrete position's state value becomes its index on the grid.
enum class IndexRule {
  kRounded,         // x rounded
  kRoundedLessOne,  // x rounded, less 1 (codes from 1)
  kLessOneRounded,  // x - 1, rounded
  kStudentFlag,     // 1 when x rounded is above 0, else 0
};

struct DiscreteDimension {
  int dimension;  // grid dimension: its point count and stride
  int source;     // state position its index is read from
  IndexRule rule;
  int count;
  std::int64_t stride;
};

inline constexpr int kMaxDiscreteDimensions = 64;

// Where the positions of a state lie on the grid of an age: the same for
// every unit of the age.
struct UnitLayout {
  int nd = 0;                     // size of the demographic block
  std::int64_t block_points = 0;  // P: points below the demographic block
  std::int64_t block_size = 0;    // c: points of one continuous block
  int continuous = 0;             // l
  int interpolated = 0;           // m
  int discrete_count = 0;
  std::array<DiscreteDimension, kMaxDiscreteDimensions> discrete;  // first discrete_count used
  std::array<std::int64_t, kMaxDiscreteDimensions> child_stride;  // first child_group_count used
  ContinuousLayout log_layout;
};

// Stops, as INT_DISGRID does, when the state has no room for the dimensions
// the settings give the age.
UnitLayout build_unit_layout(const GridLookupSettings& settings, int F, const GridAxisRecord* axes,
                             int age, int annuity_switch);

// Several solved quantities of an age read at one unit's state, each exactly
// as INT_DISGRID reads it for that unit: the layout is worked out once for
// the age (again only when the settings, the axes, the age or the annuity
// switch change, or after forget_layout), the state is placed on the grid
// once, and each quantity is then interpolated in the unit's block, the
// multilinear reads from one cell and one set of corner weights. One reader
// per thread; a placed state is read until the next place. Readers start on
// a cache line of their own, so one thread's unit never writes a line that
// holds another thread's layout.
class alignas(64) UnitGridReader {
 public:
  static constexpr int kMaxReadPositions = 96;

  // The settings are kept by address: forget_layout when they change.
  void set_age(const GridLookupSettings& settings, int F, const GridAxisRecord* axes, int age,
               int annuity_switch);
  void forget_layout() { layout_known_ = false; }
  // state: the F positions of the unit, untransformed, kept until the
  // reads are done. Stops as INT_DISGRID on a state off the grid or a
  // discrete or demographic position outside its dimension.
  void place(const double* state);
  // One quantity's values of the age. Stops as INT_DISGRID on a block outside
  // the values and, with a dump of the state, on a node without a value.
  double read(const double* values, int value_count, int non_negative, int cubic_allowed,
              std::optional<InterpolationMethod> method, InterpolationScratch& scratch);

 private:
  UnitLayout layout_{};
  std::array<GridAxisRecord, kMaxReadPositions> axes_{};
  std::array<double, kMaxReadPositions> point_{};
  const GridLookupSettings* settings_ = nullptr;
  const double* state_ = nullptr;
  std::int64_t first_value_ = 1;
  int F_ = 0, age_ = 0, annuity_switch_ = 0, groups_ = 0;
  bool layout_known_ = false;
  // The multilinear cell of the placed point, worked out at its first
  // multilinear read; the corner arrays are sized with the age's layout.
  bool on_grid_ = false, corners_known_ = false;
  MultilinearCell corner_cell_{};
  std::vector<double> corner_weights_;
  std::vector<std::int64_t> corner_offsets_;
};
