/*
 * Multiplies out the sandwich formula, sending each product through matrix_product, which runs
 * either plain loops or the BLAS. The three-argument sandwich_vcv picks the road from the number
 * of rows of G and hands over to the four-argument one, which does the work. Nothing is kept
 * between calls. With 300 moments and 2 parameters, A is 2 x 300 while H, C and the result are 2 x
 * 2.
 */
#include "estimation/sandwich_vcv.h"

#include "core/fatal.h"
#include "numerics/invert_matrix.h"

extern "C" {
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc);
}

ProductRoad inner_product_road(std::int64_t moment_count) {
  return moment_count >= kBlasMomentCount ? ProductRoad::kBlas : ProductRoad::kLoops;
}

// c must be a different array from a and b, since it is resized and written while they are still
// being read.
void matrix_product(const Array2<double>& a, const Array2<double>& b, Array2<double>& c,
                    ProductRoad road) {
  const std::int64_t rows = a.extent(1), inner = a.extent(2), columns = b.extent(2);
  if (b.extent(1) != inner) internal_error("matrix product of mismatched shapes");
  c.resize(rows, columns);
  // Empty shapes leave before the BLAS call, which needs leading dimensions of at least 1.
  if (rows == 0 || columns == 0 || inner == 0) return;
  if (road == ProductRoad::kBlas) {
    const int m = static_cast<int>(rows), n = static_cast<int>(columns),
              k = static_cast<int>(inner);
    const double one = 1.0, zero = 0.0;
    // The leading dimensions are the row counts of a, b and c, held column by column without gaps;
    // with beta 0 the old content of c is not used.
    dgemm_("N", "N", &m, &n, &k, &one, a.data(), &m, b.data(), &k, &zero, c.data(), &m);
    return;
  }
  for (std::int64_t j = 1; j <= columns; ++j)
    for (std::int64_t i = 1; i <= rows; ++i) {
      double sum = 0.0;
      for (std::int64_t l = 1; l <= inner; ++l) sum += a(i, l) * b(l, j);
      c(i, j) = sum;
    }
}

namespace {

Array2<double> transpose(const Array2<double>& a) {
  Array2<double> t(a.extent(2), a.extent(1));
  for (std::int64_t j = 1; j <= a.extent(2); ++j)
    for (std::int64_t i = 1; i <= a.extent(1); ++i) t(j, i) = a(i, j);
  return t;
}

}  // namespace

Array2<double> sandwich_vcv(const Array2<double>& G, const Array2<double>& W,
                            const Array2<double>& Omega) {
  return sandwich_vcv(G, W, Omega, inner_product_road(G.extent(1)));
}

Array2<double> sandwich_vcv(const Array2<double>& G, const Array2<double>& W,
                            const Array2<double>& Omega, ProductRoad inner_road) {
  const std::int32_t n = static_cast<std::int32_t>(G.extent(2));
  const Array2<double> Gt = transpose(G);
  Array2<double> A, H, H_inverse, B, C, D, vcv;
  matrix_product(Gt, W, A, ProductRoad::kLoops);
  matrix_product(A, G, H, inner_road);
  std::int32_t status = 0;
  invert_matrix_w(n, H, H_inverse, status);
  // transpose(A) is W'G, which equals the W G of the formula when W is symmetric.
  matrix_product(Omega, transpose(A), B, ProductRoad::kLoops);
  matrix_product(A, B, C, inner_road);
  matrix_product(C, H_inverse, D, ProductRoad::kLoops);
  matrix_product(H_inverse, D, vcv, ProductRoad::kLoops);
  return vcv;
}
