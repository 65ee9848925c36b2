#pragma once
// The valuation of one benefit unit at one period on the solved value
// function of its grid slice: the change of resources (the first state entry)
// at which the interpolated value reaches a target, the unit's value in the
// base population. The result is 52 x (root - own resources), a yearly amount
// in model prices; positive when the unit needs more to reach the target,
// and 0 exactly when the value at the own resources is the target to within
// round-off (no search is made then).
//
// The slice is read into the value vector of job.grid_solution, which holds
// one slice at a time: at the first call of a pass, at the first period of a
// slice while `slice_held` is clear, and whenever the slice held is not the
// period's own. Slice s of S = NINT(GridOptions 6) covers the periods
// (s - 1)M + 1 .. sM, M = trunc(age_count / GridOptions 6); slice S runs to
// age_count.

#include <cstdint>
#include <vector>

#include "core/job.h"
#include "numerics/grid_axis_record.h"
#include "numerics/grid_lookup_settings.h"
#include "numerics/interpolation_scratch.h"

// How the last evaluation found its answer. Without a change of sign of the
// value gap on the range of resources the answer is not a root but the point
// of the three (own resources, lower bound, upper bound) nearest to the
// target: a value cut off at a bound, which the caller counts.
enum class CompensatingVariationOutcome {
  kRoot,                // a root of the value gap, or the own value within round-off
  kCutAtOwnResources,   // no sign change: the own resources nearest (0)
  kCutAtLowerBound,     // no sign change: the lower bound of resources nearest
  kCutAtUpperBound,     // no sign change: the upper bound nearest
};

// What the evaluator keeps between calls of one pass.
struct CompensatingVariationWork {
  CompensatingVariationOutcome outcome = CompensatingVariationOutcome::kRoot;  // of the last call
  int held_slice = 0;  // the slice in job.grid_solution's value vector, 0 none
  // Of the job loaded at the pass's first call.
  GridLookupSettings lookup;
  std::vector<GridAxisRecord> axes;
  InterpolationScratch scratch;
  std::vector<double> point;
};

// The call flags of one evaluation.
struct CompensatingVariationCall {
  int first_call = 0;  // first evaluation of a pass: read the slice
  int release = 0;     // release the slice held before returning
  int skip = 0;        // evaluate nothing, only release
};

// Values unit `unit` (for messages) at `period` with its n state entries in
// `state`. Stops on a slice file that cannot be read whole, a state of
// another length than the period's active grid dimensions, a value that is
// not a number, and an unacceptable end point of the search. With skip set,
// cv and the state are left as they are.
void evaluate_compensating_variation(Job& job, int n, int period, double target, double& cv,
                                     const CompensatingVariationCall& call, int& slice_held,
                                     double* state, int unit, CompensatingVariationWork& work);

// The first and last period of slice `slice`, and the slice of a period.
struct SliceSpan {
  int slice, first_period, last_period;
};
SliceSpan slice_of_period(const Job& job, int period);
