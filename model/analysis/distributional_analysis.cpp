#include "analysis/distributional_analysis.h"

void analyse_distribution(Job& /*job*/) {}
