#pragma once
// Direction-set search: Powell's method without gradients inside the box
// [lower, upper]. Each iteration minimises along every direction of the set
// (the unit vectors at the start), then along the iteration's overall step
// when that promises a further decrease, which then replaces the direction of
// largest decrease. Every line minimisation runs BRENT on the segment where
// the line meets the box (LINE_IN_BOUNDS).

#include <cstdint>

#include "core/arrays.h"
#include "decisions/optimiser/optimiser_workspace.h"
#include "decisions/optimiser/search_context.h"

// The end points P' and Q' of the line {x + t d} within the box, and flag 1
// when they agree within 1e-5 in every coordinate (a degenerate segment), else
// 0. The coordinates are visited by decreasing |d_k| (by decreasing d_k in the
// estimation's variant), equal keys the higher index first; per coordinate
// its lower face, then its upper one.
void LINE_IN_BOUNDS(std::int32_t n, const Vec1<double>& lower, const Vec1<double>& upper,
                    const Vec1<double>& d, const Vec1<double>& x, Vec1<double>& P,
                    Vec1<double>& Q, std::int32_t& flag, const SearchVariant& variant,
                    DirectionSetWorkspace& work);

// x(1..n): start point in, point reached out; f: its value. lower and upper
// are only read; status is only passed on to BRENT.
void POWELL(std::int32_t n, const Vec1<double>& lower, const Vec1<double>& upper,
            Vec1<double>& x, double& f, const SearchContext& context, std::int32_t& status,
            DirectionSetWorkspace& work);
