#pragma once
// The optimiser driver of the life-cycle solution: runs one, two or three
// search routines one after another on the same point, each from where the
// previous one stopped. Which routines run depends on the objective kind:
//   kind 1 (decision value): SolverOptions element 2 routines, ids in
//          elements 3, 4, 5;
//   kind 3 (estimation loss): EstimationOptions element 7 routines (at most
//          3, with two warning lines), ids in elements 8, 9, 10;
//   other kinds: one routine, the override when 1 or more, else
//          SolverOptions element 9.
// (The estimation's instance chooses for kinds 2 and 3 as OptimiserInstance
// says.)
// Routine ids: 1 = BRENT when n = 1 (the bounds as the segment ends, which it
// narrows to its bracket), otherwise POWELL; 2 = SIMPLEX_SEARCH.
//
// On return x is the point the last routine reached and f the objective value
// there. When no routine runs, x and status stay as given and f is the value
// at x, so the minimum always belongs to the point returned.

#include <cstdint>

#include "core/arrays.h"
#include "core/console.h"
#include "core/option_record.h"
#include "decisions/optimiser/objective.h"
#include "decisions/optimiser/optimiser_workspace.h"
#include "decisions/optimiser/search_context.h"

inline constexpr std::int32_t kRoutineLineOrDirectionSet = 1;
inline constexpr std::int32_t kRoutineSimplex = 2;

// Which instance of the optimiser runs. The life-cycle solution's is the
// default; the estimation runs the same routines with its own objective
// table, its own choice of passes and routines, a line search that neither
// values nor falls back to its start point, and a segment finder that visits
// the coordinates by their signed direction components.
struct OptimiserInstance {
  // Objective kind 4 (the sum of squares) is served; otherwise it is refused
  // like any unknown kind.
  bool serves_sum_of_squares = true;
  // Passes and routines of kinds 2 and 3 as the estimation chooses them:
  //   kind 2: one pass of routine EstimationOptions element 8;
  //   kind 3: EstimationOptions element 7 passes (at most 3), every one of
  //           the override when above 0, else of SolverOptions element 9.
  bool estimation_routine_choice = false;
  // When no pass runs, the minimum is the value at the start point; otherwise
  // point, minimum and status stay as the caller left them (an estimation
  // loss is a whole model run, and the estimation reads no minimum there).
  bool values_start_when_idle = true;
  SearchVariant search;
};
inline constexpr OptimiserInstance kLifeCycleOptimiser{};
inline constexpr OptimiserInstance kEstimationOptimiser{
    false, true, false, SearchVariant{false, false}};

// The job data the driver reads; all of it is read-only while it runs.
struct OptimiserSettings {
  const OptionRecord& SolverOptions;
  const OptionRecord& EstimationOptions;
  Console& console;
  OptimiserInstance instance = kLifeCycleOptimiser;
};

// lower, upper, x hold at least n reals; only elements 1..n are read and
// written. status is written by the search routines only. The workspace is
// sized here; a caller that keeps one per thread never allocates.
void FN_MINIMISE(std::int32_t n, Vec1<double>& lower, Vec1<double>& upper, Vec1<double>& x,
                 double& f, std::int32_t routine_override, const Objective& objective,
                 const OptimiserSettings& settings, std::int32_t& status,
                 OptimiserWorkspace& work);

// The same with a workspace of its own.
void FN_MINIMISE(std::int32_t n, Vec1<double>& lower, Vec1<double>& upper, Vec1<double>& x,
                 double& f, std::int32_t routine_override, const Objective& objective,
                 const OptimiserSettings& settings, std::int32_t& status);
