#pragma once
#include "core/job.h"

void solve_life_cycle_model(Job& job);
// True when a single-slice solution is kept in memory.
bool grid_solution_in_memory(const Job& job);
void release_grid_solution(Job& job);
