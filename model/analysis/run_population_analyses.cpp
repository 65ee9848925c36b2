#include "analysis/run_population_analyses.h"

void run_population_analyses(Job& /*job*/) {}
