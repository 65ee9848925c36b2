#pragma once
// A zero of one of two built-in functions of x within a bracket, by the
// bracketing iteration of Bus and Dekker. Callers choose the function by an
// identifier and pass its parameters. All state is local: safe on parallel
// threads; an unknown identifier stops the run.

#include <cstdint>
#include <span>

// Function identifiers, on the real parameters p1, p2, p3:
//   1: p2 - Phi((x - p1) / p3)
//   2: ln x (p2 - p3) - ((p2 - 1) ln(x + p1) - (p3 - 1) ln(x + 2 p1))
inline constexpr std::int32_t kZeroNormalQuantile = 1;
inline constexpr std::int32_t kZeroLogAxisShift = 2;

// Search statuses.
inline constexpr std::int32_t kZeroConverged = 0;
inline constexpr std::int32_t kZeroNoSignChange = 1;
inline constexpr std::int32_t kZeroWideBracket = 2;

void FN_ZERO(double x, double& fx, std::int32_t id, std::int32_t int_param_count,
             std::span<const std::int32_t> int_params, std::int32_t real_param_count,
             std::span<const double> real_params);

// Searches [x0, x1] to the relative tolerance tol. With values_given nonzero
// f0 and f1 are taken as F(x0) and F(x1).
void ZERO_SEARCH(double x0, double x1, double& root, std::int32_t id, double f0, double f1,
                 std::int32_t values_given, std::int32_t int_param_count,
                 std::span<const std::int32_t> int_params, std::int32_t real_param_count,
                 std::span<const double> real_params, double tol, std::int32_t& status);
