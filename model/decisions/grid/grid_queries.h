#pragma once
// Read-only questions about the job's state grid for one age: the active
// dimensions as axis records, and the bounds of the eleven bounded state
// variables at the age and the next age in their own units. Both only read the
// grid and run on parallel threads.
//
// Bound slots: 1 wealth, 2 wage, 3 and 4 the individual wage effects,
// 5 occupational pension, 6 personal pension, 7 self-employment value,
// 8 CP2 pension rights, 9 isa, 10 employment option value, 11 training.
// -999 marks a slot without a value; 0 as an upper bound (both bounds for
// slots 2 to 4) a variable without a dimension at that age.

#include "core/arrays.h"
#include "decisions/grid/grid_candidates.h"
#include "decisions/grid/state_grid.h"
#include "numerics/grid_axis_record.h"
#include "numerics/grid_lookup_settings.h"

inline constexpr double kNoBound = -999.0;

// Fills table[0..n-1] with the axes of the dimensions that have more than 0.1
// points at the age, in dimension order, and zeros after them. Stops when the
// age has more such dimensions than n.
void collect_active_grid_dimensions(const StateGrid& grid, int n, GridAxisRecord* table, int age);

// The four bound vectors (11 slots each, resized when shorter) of an age.
void get_state_bounds_for_age(const StateGrid& grid, int age, Vec1<double>& lower_now,
                              Vec1<double>& upper_now, Vec1<double>& lower_next,
                              Vec1<double>& upper_next);

// Computes the bounds of an age from the axes; AXES_SU keeps them in the grid.
// The dimension of a variable at an age is the one the assembly gave it.
StateBoundsOfAge compute_state_bounds_of_age(const Job& job, const GridSwitches& s,
                                             const GridAges& g, const StateGrid& grid, int age);

// The first dimension of a candidate at an age, 0 when it has none there.
inline int grid_dimension_of(const StateGrid& grid, GridCandidate c, int age) {
  return grid.candidate_dimension(static_cast<int>(c), age);
}

// A state layout of an age must have exactly the grid's dimensions: the
// interpolation and the expectations index values by them. Stops (an internal
// fault) when they differ.
void check_layout_matches_grid(const StateGrid& grid, int age, int layout_dimension_count);

// The lookup settings of the interpolation, with the state-space settings of
// the job, for reading values stored on this grid.
GridLookupSettings grid_lookup_settings(const Job& job);
