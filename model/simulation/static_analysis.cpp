/*
 * Returns at once without reading or changing the job.
 */
#include "simulation/static_analysis.h"

void STATIC_ANALYSIS(Job& /*job*/) {}
