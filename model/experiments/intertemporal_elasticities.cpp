#include "experiments/intertemporal_elasticities.h"

void compute_intertemporal_elasticities(Job& /*job*/) {}
