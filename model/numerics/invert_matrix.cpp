/*
 * Inverts a matrix by overwriting a copy of it, first with its LU factors and then with the
 * inverse formed from those factors and the row pivots. A failed factorisation stops the run
 * before its factors are used, and the finished inverse is scanned for values that are not finite.
 */
#include "numerics/invert_matrix.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
}

void invert_matrix_w(std::int32_t n, const Array2<double>& w, Array2<double>& w_inverse,
                     std::int32_t& info) {
  const std::int64_t order = std::max<std::int32_t>(n, 0);
  if (w.extent(1) != order || w.extent(2) != order)
    internal_error(format("inversion of a matrix of order %d given one of %lld x %lld", n,
                          static_cast<long long>(w.extent(1)),
                          static_cast<long long>(w.extent(2))));
  w_inverse = w;
  // LAPACK wants a leading dimension of at least 1, even at order 0.
  const int lda = std::max<std::int32_t>(n, 1);
  // The extra entry gives data() real storage at order 0 too.
  std::vector<int> pivots(static_cast<std::size_t>(order) + 1);
  dgetrf_(&n, &n, w_inverse.data(), &lda, pivots.data(), &info);
  if (info != 0) fatal_stop({"Unable to factorise matrix W"});

  // With a work length of -1 dgetri only reports its preferred length, in the first work element,
  // and leaves the factors as they are.
  double optimal_length = 0.0;
  const int query = -1;
  dgetri_(&n, w_inverse.data(), &lda, pivots.data(), &optimal_length, &query, &info);
  // Held at max(n, 1) or more, the least length dgetri accepts.
  const int length = std::max(nint(optimal_length), std::max(n, 1));
  {
    std::vector<double> work(static_cast<std::size_t>(length));
    dgetri_(&n, w_inverse.data(), &lda, pivots.data(), work.data(), &length, &info);
  }
  if (info != 0) fatal_stop({"Unable to invert matrix W"});
  // A matrix holding a NaN or overflowing to infinity can factorise with a
  // zero status; its inverse must not pass as one.
  for (const double value : w_inverse.storage())
    if (!std::isfinite(value)) fatal_stop({"Unable to invert matrix W"});
}
