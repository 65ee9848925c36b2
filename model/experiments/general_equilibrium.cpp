#include "experiments/general_equilibrium.h"

void solve_general_equilibrium(Job& /*job*/) {}
