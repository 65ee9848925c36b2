#include "decisions/solution/solve_life_cycle_model.h"

void solve_life_cycle_model(Job& /*job*/) {}
bool grid_solution_in_memory(const Job& /*job*/) { return false; }
void release_grid_solution(Job& /*job*/) {}
