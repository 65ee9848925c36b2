/*
 * Returns zero at once, leaving the job it is handed untouched.
 */
#include "simulation/sim_population.h"

#include "simulation/simulation_work.h"

double SIM_POPULATION(Job& /*job*/) { return 0.0; }
