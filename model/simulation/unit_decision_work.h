#pragma once
// What the decisions at a unit's state keep for a whole simulation: the grid
// lookups' copy of the job's settings and, per thread of the block loop, one
// interpolation scratch and one reader that keeps the age's grid layout, so
// that evaluating a unit allocates nothing.

#include <vector>

#include "numerics/grid_lookup_settings.h"
#include "numerics/grid_lookup_unit.h"
#include "numerics/interpolation_scratch.h"

struct UnitDecisionWork {
  GridLookupSettings lookup;
  std::vector<InterpolationScratch> scratch;  // by thread number
  std::vector<UnitGridReader> readers;        // by thread number
  bool prepared = false;
  // Within an age loop the job's options stand still: the settings are
  // copied at the loop's first age and kept for the others.
  bool settings_fixed_by_loop = false;
  bool settings_taken = false;
};
