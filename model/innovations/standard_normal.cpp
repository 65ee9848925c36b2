#include "innovations/standard_normal.h"

#include <cmath>

namespace {
constexpr double kAngleFactor = 6.283185307;
}

void fill_standard_normal(LecuyerStream& stream, double* matrix, int rows, int columns) {
  for (int row_idx = 1; row_idx <= rows; ++row_idx) {
    for (int col_idx = 1; col_idx <= columns; ++col_idx) {
      const double u1 = stream.next();
      const double u2 = stream.next();
      const std::size_t offset = static_cast<std::size_t>(row_idx - 1) +
                                 static_cast<std::size_t>(rows) * static_cast<std::size_t>(col_idx - 1);
      matrix[offset] = std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(kAngleFactor * u2);
    }
  }
}

void draw_standard_normal_matrix(UniformGenerator& generator, double* matrix, int rows, int columns) {
  generator.reseed();
  generator.with_stream(
      [&](LecuyerStream& stream) { fill_standard_normal(stream, matrix, rows, columns); });
}

void draw_standard_normal_matrix(UniformGenerator& generator, Array2<double>& matrix) {
  draw_standard_normal_matrix(generator, matrix.data(), static_cast<int>(matrix.extent(1)),
                              static_cast<int>(matrix.extent(2)));
}

void draw_standard_normal_matrix(UniformGenerator& generator, Vec1<double>& vector) {
  draw_standard_normal_matrix(generator, vector.data(), 1, static_cast<int>(vector.extent(1)));
}
