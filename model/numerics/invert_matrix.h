#pragma once
// Inverse of a square matrix by LU factorisation with partial pivoting and
// inversion from the factors (LAPACK dgetrf, dgetri).

#include <cstdint>

#include "core/arrays.h"

// w and w_inverse are n x n, stored by columns. w is left unchanged; info is
// the status of the last library call (0 on return: any other stops the run,
// as does an inverse that is not finite).
void invert_matrix_w(std::int32_t n, const Array2<double>& w, Array2<double>& w_inverse,
                     std::int32_t& info);
