/*
 * Reports an internal error on each call, stepping no block and leaving the caller's trial count
 * as it was.
 */
#include "simulation/unit_period_step.h"

#include "core/fatal.h"

void simulate_population_block_omp(Job&, SimulationWork&, const BlockLoopArguments&, int&) {
  internal_error("the benefit-unit period step is not available");
}
