#include "analysis/high_level_stats.h"

void ANALYSIS_HILEVEL(Job& /*job*/) {}
