#pragma once
// Assembly of the axes table: at every age the active candidates take the next
// dimension indices in candidate order and write their points and bounds,
// money axes with a log switch in ln(bound + shift).

#include "core/arrays.h"
#include "decisions/grid/grid_candidate_values.h"

struct GridAssembly {
  Array3<double> grid_axes;             // (age, component, dimension)
  Array2<int> candidate_dimension;      // (candidate, age), 0 = inactive
  Array2<int> split_flag, stride_flag;  // (age, dimension)
};

// The most dimensions any age needs.
int required_grid_dimension_count(const Job& job, const GridSwitches& s, const GridAges& g);

// Stops when the job's grid_dimension_count is below what an age needs, when a
// divisor of the pension-rights axis is zero while that axis is active, and
// when a point count or bound is not a finite number.
GridAssembly assemble_state_grid(const Job& job, const GridSwitches& s, const GridAges& g,
                                 const CandidateAxisValues& values);
