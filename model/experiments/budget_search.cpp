#include "experiments/budget_search.h"

void budget_search(Job& /*job*/) {}
