#pragma once
// The n-point Gauss-Hermite rule for a standard normal variable: E f(Z) is
// approximated by sum_i weights(i) f(nodes(i)), nodes ascending, weights
// summing to one. Keeps no state between calls.

#include <cstdint>

#include "core/arrays.h"

// Writes nodes(1..n) and weights(1..n); n <= 0 writes nothing. Both vectors
// must hold at least n values.
void compute_gauss_hermite_rule(std::int32_t n, Vec1<double>& nodes, Vec1<double>& weights);
