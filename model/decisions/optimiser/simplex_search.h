#pragma once
// Bounded simplex search: Nelder and Mead's method (reflection 2c - w,
// expansion 3c - 2w, contractions 1.5c - 0.5w and 0.5c + 0.5w, shrink toward
// the best vertex) with every trial point clipped into the box [lower, upper].
// It stops when the vertex values, or the vertices, agree within 2^-26, or
// after 200 n evaluations (a last shrink may add up to n more).

#include <cstdint>

#include "core/arrays.h"
#include "decisions/optimiser/optimiser_workspace.h"
#include "decisions/optimiser/search_context.h"

// Statuses of the search.
inline constexpr std::int32_t kSimplexConverged = 0;
inline constexpr std::int32_t kSimplexEvaluationBudget = 1;
inline constexpr std::int32_t kSimplexIterationBudget = 2;

// x(1..n): start point in, best vertex out; f: its value. lower and upper are
// only read.
void SIMPLEX_SEARCH(std::int32_t n, const Vec1<double>& lower, const Vec1<double>& upper,
                    Vec1<double>& x, double& f, const SearchContext& context,
                    std::int32_t& status, SimplexWorkspace& work);
