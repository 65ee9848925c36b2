#pragma once
// The routines a unit step calls for its decisions and its forward and
// backward step: the model's own unless a test records the calls.

#include "simulation/backward/backward_step.h"
#include "simulation/forward/forward_step.h"
#include "simulation/unit_step/unit_decisions.h"

struct UnitStepCallees {
  decltype(&interpolate_bu_decisions_from_grids) interpolate = &interpolate_bu_decisions_from_grids;
  decltype(&simulate_bu_forward_step) forward_step = &simulate_bu_forward_step;
  decltype(&simulate_bu_backward_step) backward_step = &simulate_bu_backward_step;
};
