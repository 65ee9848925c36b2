#pragma once
// What the life-cycle solution takes from outside: the per-age solver and the
// system's memory figures. A run uses the model's own unless a test has put
// its own in `Run::solution_services`.

#include <functional>
#include <optional>

#include "decisions/budget/tax_wrapper.h"
#include "decisions/solution/age_solver.h"
#include "decisions/solution/system_memory.h"

struct SolutionServices {
  AgeSolver solve_age;
  std::function<std::optional<SystemMemory>()> system_memory;
  // Stands in for TAX_VARS in the model's per-age solver (tests only).
  TaxVarsRoutine* tax_routine = nullptr;
};

// TM_GRID_CAL and the operating system's memory figures.
const SolutionServices& model_solution_services();
// The run's services: its own when set, else the model's.
const SolutionServices& solution_services_of(const Job& job);
