#pragma once
#include "core/job.h"

// The options the life-cycle solution cannot run with, refused at load for
// every job that solves the life-cycle problem or reads solved grids: a number
// of grid slices (GridOptions element 6) below 1 or above the number of ages.
void check_solution_options(const Job& job);
