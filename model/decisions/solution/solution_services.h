#pragma once
// What the life-cycle solution takes from outside: the per-age solver and the
// system's memory figures. A run uses the model's own unless a test has put
// its own in `Run::solution_services`.

#include <cstdint>
#include <functional>
#include <optional>

#include "decisions/budget/tax_wrapper.h"
#include "decisions/solution/age_solver.h"
#include "decisions/solution/system_memory.h"

// A fork and join of the threads costs more than the points of a small age
// (the more so on cores shared with other work): below this many point and
// option combinations, over all cells of the age, the lines run on the
// calling thread, in the same order and with the same per-line start values,
// so the results are the same.
inline constexpr std::int64_t kMinParallelAgeWork = 4096;

// The per-age solver prepares the cells of an age for its parallel loop as
// many at a time as their copies of the out-turn tables fit in this memory
// (all cells of an age, unless the tables are very large).
inline constexpr std::int64_t kPreparedCellsMemory = std::int64_t{256} << 20;

struct SolutionServices {
  AgeSolver solve_age;
  std::function<std::optional<SystemMemory>()> system_memory;
  // Stands in for TAX_VARS in the model's per-age solver (tests only).
  TaxVarsRoutine* tax_routine = nullptr;
  // The least work of an age (points x option combinations of its cells)
  // that the per-age solver spreads over threads; tests lower it to run small
  // ages in parallel.
  std::int64_t min_parallel_work = kMinParallelAgeWork;
  // The memory of the cells prepared at a time; tests lower it to split an
  // age's loop into several.
  std::int64_t prepared_cells_memory = kPreparedCellsMemory;
  // Tests: every point's stored expectation points start as NaN, so that a
  // point's results that read anything an earlier point left would change.
  bool poison_stored_points = false;
};

// TM_GRID_CAL and the operating system's memory figures.
const SolutionServices& model_solution_services();
// The run's services: its own when set, else the model's.
const SolutionServices& solution_services_of(const Job& job);
