#pragma once
// The variance-covariance matrix of simulated-moments estimates in the
// sandwich form
//   VCV = (G' W G)^-1 G' W Omega W G (G' W G)^-1,
// G the M x n Jacobian of the moments in the parameters, W the M x M moment
// weighting matrix and Omega the M x M covariance of the moments. With
// W = Omega^-1 it reduces to (G' W G)^-1.
//
// Computed in the order A = G'W, H = A G, H^-1, B = Omega A', C = A B,
// D = C H^-1, VCV = H^-1 D. The two products whose inner dimension is M (H
// and C) use the BLAS general matrix product once M reaches
// kBlasMomentCount; every other product, and those below it, direct loops.

#include <cstdint>

#include "core/arrays.h"

inline constexpr std::int64_t kBlasMomentCount = 201;

enum class ProductRoad { kLoops, kBlas };
ProductRoad inner_product_road(std::int64_t moment_count);

// c := a b (a is r x k, b is k x s), by the road given.
void matrix_product(const Array2<double>& a, const Array2<double>& b, Array2<double>& c,
                    ProductRoad road);

// n x n. H is inverted with invert_matrix_w (a singular H stops the run).
Array2<double> sandwich_vcv(const Array2<double>& G, const Array2<double>& W,
                            const Array2<double>& Omega);
// The same with the road of H and C forced (for comparing the two roads).
Array2<double> sandwich_vcv(const Array2<double>& G, const Array2<double>& W,
                            const Array2<double>& Omega, ProductRoad inner_road);
