#pragma once
// What the decisions at a unit's state keep for a whole simulation: the grid
// lookups' copy of the job's settings and one interpolation scratch per
// thread of the block loop, so that evaluating a unit allocates nothing.

#include <vector>

#include "numerics/grid_lookup_settings.h"
#include "numerics/interpolation_scratch.h"

struct UnitDecisionWork {
  GridLookupSettings lookup;
  std::vector<InterpolationScratch> scratch;  // by thread number
  bool prepared = false;
};
