#pragma once
// n_grid.dat: the whole axes table of the state grid for the analyst, one
// 24-character real per line in storage order (age fastest, then points,
// lower, upper, then the dimension). Nothing reads it back.

#include <filesystem>

#include "core/arrays.h"

// Replaces grids_directory/n_grid.dat (written under a temporary name and
// renamed). Stops when the file cannot be opened or written.
void write_grid_description(const std::filesystem::path& grids_directory,
                            const Array3<double>& grid_axes);
