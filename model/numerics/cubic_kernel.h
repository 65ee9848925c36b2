#pragma once
// Tensor-product cubic convolution (Keys 1981, "Cubic convolution interpolation
// for digital image processing", kernel parameter a = -1/2) over the 4^d nodes
// around each point, with Keys' end condition where the stencil passes the end
// of an axis, and a fall-back to multilinear interpolation over the inner cell
// when the outer ring overshoots or a non-negative quantity comes out negative.
// Every coordinate must lie on its axis; every axis needs at least three points.

#include "numerics/grid_axis_record.h"
#include "numerics/interpolation_scratch.h"

// Largest dimension count of the cubic kernel (4^12 stencil entries).
inline constexpr int kMaxCubicDimensions = 12;

// As INTERP_LIN; non_negative = 1 replaces a negative cubic result by the
// multilinear one. Returns 1 (current and later points 0) when a stencil node
// on the grid holds the missing marker.
int INTERP_CUBIC(const double* values, int value_count, int d, const GridAxisRecord* axes,
                 int non_negative, const double* points, int c, double* results,
                 InterpolationScratch& scratch);
