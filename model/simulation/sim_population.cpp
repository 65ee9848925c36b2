#include "simulation/sim_population.h"

double SIM_POPULATION(Job& /*job*/) { return 0.0; }
