#include "innovations/standard_normal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/parallel_for.h"

namespace {
constexpr double kAngleFactor = 6.283185307;
// Values drawn by one item of the parallel fills.
constexpr std::int64_t kNormalChunk = 8192;
constexpr std::int64_t kUniformChunk = 16384;
}  // namespace

void fill_standard_normal(LecuyerStream& stream, double* matrix, int rows, int columns) {
  if (rows < 1 || columns < 1) return;
  // Element k of the row-by-row order (k = (i-1) columns + j - 1) takes the
  // draws 2k + 1 and 2k + 2 of the stretch, so a chunk of that order starts
  // from its own copy of the stream moved on to its first draw, and the
  // chunks fill in parallel the values the stream gives in turn.
  const std::int64_t elements = static_cast<std::int64_t>(rows) * columns;
  const std::int64_t chunks = (elements + kNormalChunk - 1) / kNormalChunk;
  const LecuyerStream start = stream;
  parallel_for(0, chunks, Schedule::kStatic, [&](int, std::int64_t chunk) {
    LecuyerStream s = start;
    const std::int64_t first = chunk * kNormalChunk;
    const std::int64_t last = std::min(first + kNormalChunk, elements);
    s.discard(2 * static_cast<std::uint64_t>(first));
    for (std::int64_t k = first; k < last; ++k) {
      const double u1 = s.next();
      const double u2 = s.next();
      const std::size_t row = static_cast<std::size_t>(k / columns);
      const std::size_t col = static_cast<std::size_t>(k % columns);
      matrix[row + static_cast<std::size_t>(rows) * col] =
          std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(kAngleFactor * u2);
    }
  });
  stream.discard(2 * static_cast<std::uint64_t>(elements));
}

void fill_uniform_in_parallel(LecuyerStream& stream, std::span<double> values) {
  const std::int64_t n = static_cast<std::int64_t>(values.size());
  const std::int64_t chunks = (n + kUniformChunk - 1) / kUniformChunk;
  const LecuyerStream start = stream;
  parallel_for(0, chunks, Schedule::kStatic, [&](int, std::int64_t chunk) {
    LecuyerStream s = start;
    const std::int64_t first = chunk * kUniformChunk;
    const std::int64_t last = std::min(first + kUniformChunk, n);
    s.discard(static_cast<std::uint64_t>(first));
    for (std::int64_t k = first; k < last; ++k) values[static_cast<std::size_t>(k)] = s.next();
  });
  stream.discard(static_cast<std::uint64_t>(n));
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
