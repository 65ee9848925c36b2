#pragma once
// Multilinear interpolation over the 2^d nodes of the grid cell that holds each
// point. Every coordinate must lie on its axis (the dispatcher sees to it).

#include <cstdint>

#include "numerics/grid_axis_record.h"
#include "numerics/interpolation_scratch.h"

// values: the quantity at the grid nodes; points: c x d, point index fastest;
// results: c reals. Returns the status: 0, or 1 when a needed value is the
// missing marker (the current point keeps its partial sum, later points 0).
// A corner of weight at most 0.001 / 2^d that holds the missing marker is not
// needed: it is left out, and the other corners' sum is divided by their own
// weight. Every other corner of nonzero weight is read.
int INTERP_LIN(const double* values, int value_count, int d, const GridAxisRecord* axes,
               const double* points, int c, double* results, InterpolationScratch& scratch);

// The cell of one point: its first node and the sum of its corners' weights
// (in corner order), the weights and node offsets of the corners written to
// the caller's 2^d reals and offsets. The values of any quantity held on the
// same grid are then read at the point by multilinear_sum, as INTERP_LIN
// reads them.
struct MultilinearCell {
  std::int64_t first_node = 0;
  std::int64_t corner_count = 1;
  double weight_sum = 0.0;
};
MultilinearCell multilinear_cell(int d, const GridAxisRecord* axes, const double* point,
                                 std::int64_t point_stride, double* weights,
                                 std::int64_t* offsets, InterpolationScratch& scratch);
// Status and result as INTERP_LIN's for the point of the cell.
int multilinear_sum(const double* values, const MultilinearCell& cell, const double* weights,
                    const std::int64_t* offsets, double& result);
// The same with only the first `laid_out` corners in the weights and offsets
// (the cell's others weigh exactly 0); the light-corner limit stays that of
// all the cell's corners.
int multilinear_sum(const double* values, const MultilinearCell& cell, const double* weights,
                    const std::int64_t* offsets, std::int64_t laid_out, double& result);

// The weights of the 2^d corners of a cell with the given fractions, in binary
// counting order (dimension 1 the lowest bit), and the offsets of the corner
// nodes from the cell's first node. Weight of a corner: prod_k (1 - |b_k - f_k|).
void multilinear_corner_weights(int d, const double* fractions, const std::int64_t* strides,
                                double* weights, std::int64_t* offsets);

// Stops when the corner weights of a point do not sum to about 1.
void check_linear_weight_sum(double weight_sum);
