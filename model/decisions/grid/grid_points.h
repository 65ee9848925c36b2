#pragma once
// Grid points per age and the share of each age's discrete cells and points
// that each parallel task owns.

#include <cstdint>

#include "decisions/grid/grid_assembly.h"
#include "decisions/grid/state_grid.h"

// The largest number of points one age may have: its values, one 8-byte real
// per point, must stay addressable.
inline constexpr std::int64_t kMaxPointsPerAge = INT64_MAX / 8;

// Fills grid.points_per_age and grid.task_point_ranges from the axes and the
// split and stride flags, one age per loop step. Stops when an age's product
// of point counts exceeds kMaxPointsPerAge.
void count_grid_points(const GridAssembly& assembly, int task_count, const GridAges& ages,
                       StateGrid& grid);
