#pragma once
// The estimation's instance of the derivative-free optimiser: the life-cycle
// solution's routines (model/decisions/optimiser) run with the estimation's
// objective table (kind 3 is the estimation loss, kind 4 is unknown), its
// choice of passes and routines, a line search that neither values nor falls
// back to its start point, and a segment finder that visits the coordinates
// by their signed direction components (kEstimationOptimiser).
//
// The integer option vector's element 1 is the objective kind; the real
// option vector is read only by kind 1, which the estimation never passes.

#include <cstdint>

#include "core/arrays.h"
#include "core/console.h"
#include "core/job_options.h"
#include "decisions/optimiser/objective.h"

// The objective of the estimation's instance: the kind from the integer
// option vector, and the loss for kind 3.
Objective estimation_objective(const Vec1<std::int32_t>& integer_options, ObjectiveRef loss);

// FN_MINIMISE of the estimation: lower, upper, point hold at least n reals;
// point is the start in and the point found out; minimum the value there.
// When no pass runs, point, minimum and status are left as they were.
void minimise_estimation_objective(std::int32_t n, Vec1<double>& lower, Vec1<double>& upper,
                                   Vec1<double>& point, double& minimum,
                                   std::int32_t routine_override, const Objective& objective,
                                   const JobOptions& options, Console& console,
                                   std::int32_t& status);

// The stand-alone objective switches of the instance.
double evaluate_objective(std::int32_t n, const Vec1<double>& x, const Objective& objective);
// The same, with a flag set to 0 on entry and left 0.
double evaluate_objective_with_flag(std::int32_t n, const Vec1<double>& x,
                                    const Objective& objective, std::int32_t& flag);
// One variable, evaluated as a one-element vector with n = 1 (kind 2, which
// needs two coordinates, stops the run as an internal fault).
double evaluate_objective_single(double x, const Objective& objective);
