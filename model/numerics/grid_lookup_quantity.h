#pragma once
// INTERPLN: one stored quantity of an age's continuous grid read at c points
// given in the units of the state variables. Log-spaced positions are mapped
// to log(x + s), every point is checked to lie on the grid (within a
// ten-thousandth of a step of a bound it is put on the bound), and the mapped
// points go to INTERP_PASS. The caller's points are not modified.

#include <optional>

#include "numerics/grid_axis_record.h"
#include "numerics/grid_lookup_settings.h"
#include "numerics/interpolation_dispatch.h"
#include "numerics/interpolation_scratch.h"

// points: c x d, point index fastest. Returns the status of INTERP_PASS: 0, or
// nonzero when a value needed lies on a node holding the missing marker (the
// results are copied out in either case). Stops with "error in XX
// evaluation" for a mapped coordinate that is not a number and with "error in
// interpolation routine - point outside grids 1" for a point off the grid.
int INTERPLN(const double* values, int value_count, int d, const GridAxisRecord* axes,
             int non_negative, const double* points, int c, double* results, int age,
             int annuity_switch, int cubic_allowed, std::optional<InterpolationMethod> method,
             const GridLookupSettings& settings, InterpolationScratch& scratch);

// The same with the layout of the age's continuous positions given, as
// continuous_layout(settings, age, annuity_switch, LayoutVariant::kQuantity)
// returns it: a caller that reads many points of one age computes it once.
int INTERPLN(const double* values, int value_count, int d, const GridAxisRecord* axes,
             int non_negative, const double* points, int c, double* results,
             const ContinuousLayout& layout, int cubic_allowed,
             std::optional<InterpolationMethod> method, InterpolationScratch& scratch);
