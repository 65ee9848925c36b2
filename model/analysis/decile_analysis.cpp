#include "analysis/decile_analysis.h"

void analyse_deciles_against_base(Job& /*job*/) {}
