#include "population/population_store.h"

bool population_in_memory(const Job& /*job*/) { return false; }
void deallocate_population_characteristics(Job& /*job*/) {}
