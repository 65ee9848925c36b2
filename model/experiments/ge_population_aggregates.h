#pragma once
// The two factor inputs of the general-equilibrium production function, taken
// from the simulated population in the store: the wealth the households hold
// (w2, a stock) and the labour income they earn in a year (labinc, weekly,
// times 52), in the reference year of the simulation, over the adults whose
// age lies in the life course. Each row's amounts are deflated by the
// economy-wide growth rate (EconomyOptions element 9) back to the first
// simulated year and, with adults held explicitly (ModelOptions element 18),
// shared among the adults of the benefit unit; the sums are grossed up by the
// population scale factor (SimulationFrameOptions element 1).

#include "core/job.h"

// Overwrites both outputs. Rows are summed age by age, in increasing order,
// and within an age in row order. Writes nothing else and prints nothing.
void compute_ge_population_aggregates(const Job& job, double& aggregate_wealth,
                                      double& aggregate_labour_income);
