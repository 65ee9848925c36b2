#pragma once
// The wealth iteration of one turn of a backward unit step: the backward step
// derives the unit's wealth at the start of the period from the following
// period, and the wealth it starts from is moved towards the result by a
// damped fixed-point iteration (damping 0.9, lowered by 0.3 when the change
// oscillates without shrinking or after 80 steps, and ended at the midpoint
// of the last two values once it falls below 0.25). Once the change is within
// the tolerance of SimulationFrameOptions element 38, the second turn of a
// unit inside its retirement window may adopt the retirement path instead,
// and the iteration goes on for at most NINT(SimulationFrameOptions
// element 39) + 1 further steps until the change is below 0.01.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"
#include "simulation/unit_step/unit_period_records.h"
#include "simulation/unit_step/unit_step_callees.h"

struct BackwardTurn {
  std::int32_t row = 0;     // the reference adult
  std::int32_t column = 0;  // period column C
  std::int32_t target = 0;  // record column T: C, or the retirement alternative's column
  int age = 0;
  RetirementWindow window;
  bool second_turn_with_alternative = false;
  int receipt_age = 0;  // restored into the turn's `prec` column before every step
};

// Writes `w`(row, target) and, through the callees, the unit's records.
// The decisions are interpolated only when the job uses solved decisions.
void iterate_unit_wealth(Job& job, SimulationWork& work, const UnitStepCallees& callees,
                         BackwardTurn& turn, UnitPeriodRecord& record, UnitPeriodFactors& factors,
                         const AgeStateBounds& bounds);
