#pragma once
// Line minimisation along the segment between two points P and Q: a bracket
// of the minimum is looked for first (BRACKET_MINIMUM), then Brent's method
// (parabolic interpolation safeguarded by golden-section steps) runs along
// the coordinate idx in which P and Q differ most, every point of the segment
// being a full vector whose coordinate idx is its parameter. A trial value
// that exactly equals the best value starts a scan of the segment for lower
// points. More than 100 iterations stop the run.

#include <cstdint>

#include "core/arrays.h"
#include "decisions/optimiser/optimiser_workspace.h"
#include "decisions/optimiser/search_context.h"

// Values closer than this count as equal in the comparisons of the bracketing
// and of the scan (3 times 2^-52).
inline constexpr double kLineEqualityBand = 6.661338147750939e-16;

// Bracket flags.
inline constexpr std::int32_t kBracketFound = 0;
inline constexpr std::int32_t kNoBracket = 1;

// Works in place on the segment points A, C and the inner point B: on return
// flag 0 when f(B) lies below both ends by more than the band, and fB = f(B);
// flag 1 when no bracket was found, B then equal to A, the end with the lower
// value. idx is the parameter coordinate.
void BRACKET_MINIMUM(std::int32_t n, std::int32_t idx, Vec1<double>& A, Vec1<double>& C,
                     Vec1<double>& B, double& fB, const SearchContext& context,
                     std::int32_t& flag, LineWorkspace& work);

// P, Q: segment ends in, ends of the bracket out (P(idx) <= Q(idx)); X: start
// point on the segment in, result out; f: its value; status := 0.
void BRENT(std::int32_t n, Vec1<double>& P, Vec1<double>& Q, Vec1<double>& X, double& f,
           const SearchContext& context, std::int32_t& status, LineWorkspace& work);
