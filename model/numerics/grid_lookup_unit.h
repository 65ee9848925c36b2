#pragma once
// INT_DISGRID: one solved quantity read at the full states of N benefit units
// of one age. A state holds the continuous positions at the bottom, then the
// discrete positions, then the demographic block (adults, child counts) at the
// top. The unit's discrete cell selects a contiguous block of the age's values;
// the continuous positions are mapped onto the grid as INTERPLN maps them and
// interpolated within that block.

#include <optional>

#include "numerics/grid_axis_record.h"
#include "numerics/grid_lookup_settings.h"
#include "numerics/interpolation_dispatch.h"
#include "numerics/interpolation_scratch.h"

// states: N x F, unit index fastest, untransformed and not modified; axes: the
// F axis records of the age. Stops on a state off the grid, on a discrete or
// demographic position whose index lies outside its dimension, on a block
// outside the values, and, with a dump of the age and the state, when the
// interpolation meets a node without a solved value.
void INT_DISGRID(const double* values, int value_count, int F, const GridAxisRecord* axes,
                 int non_negative, const double* states, int N, double* results, int age,
                 int cubic_allowed, int annuity_switch, std::optional<InterpolationMethod> method,
                 const GridLookupSettings& settings, InterpolationScratch& scratch);
