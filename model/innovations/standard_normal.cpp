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

namespace {

// Element k of a fill takes draws k x per_element + 1 to (k + 1) x per_element
// of the stream's stretch, so a chunk of elements starts from its own copy of
// the stream moved on to its first draw, and the chunks fill in parallel the
// values the stream gives in turn; the stream is left past the whole fill.
// `fill(stream, first, last)` fills elements [first, last) from the stream.
template <typename Fill>
void fill_in_stream_chunks(LecuyerStream& stream, std::int64_t elements, std::int64_t chunk_size,
                           std::uint64_t per_element, Fill fill) {
  const std::int64_t chunks = (elements + chunk_size - 1) / chunk_size;
  const LecuyerStream start = stream;
  parallel_for(0, chunks, Schedule::kStatic, [&](int, std::int64_t chunk) {
    LecuyerStream s = start;
    const std::int64_t first = chunk * chunk_size;
    const std::int64_t last = std::min(first + chunk_size, elements);
    s.discard(per_element * static_cast<std::uint64_t>(first));
    fill(s, first, last);
  });
  stream.discard(per_element * static_cast<std::uint64_t>(elements));
}

double box_muller_cosine(double u1, double u2) {
  return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(kAngleFactor * u2);
}

// Normal draws made from one block of uniforms at a time.
constexpr std::int64_t kNormalBlock = 512;

}  // namespace

void fill_standard_normal(LecuyerStream& stream, double* matrix, int rows, int columns) {
  if (rows < 1 || columns < 1) return;
  // Element k of the row-by-row order (k = (i-1) columns + j - 1) takes two
  // draws; the matrix is held column by column.
  const std::int64_t elements = static_cast<std::int64_t>(rows) * columns;
  const auto stride = static_cast<std::size_t>(rows);
  fill_in_stream_chunks(stream, elements, kNormalChunk, 2,
                        [&](LecuyerStream& s, std::int64_t first, std::int64_t last) {
    double u[2 * kNormalBlock];
    std::size_t row = static_cast<std::size_t>(first / columns);
    std::size_t col = static_cast<std::size_t>(first % columns);
    for (std::int64_t block = first; block < last; block += kNormalBlock) {
      const std::int64_t count = std::min(kNormalBlock, last - block);
      s.fill(std::span<double>(u, static_cast<std::size_t>(2 * count)));
      for (std::int64_t e = 0; e < count; ++e) {
        matrix[row + stride * col] = box_muller_cosine(u[2 * e], u[2 * e + 1]);
        if (++col == static_cast<std::size_t>(columns)) {
          col = 0;
          ++row;
        }
      }
    }
  });
}

void fill_uniform_in_parallel(LecuyerStream& stream, std::span<double> values) {
  fill_in_stream_chunks(stream, static_cast<std::int64_t>(values.size()), kUniformChunk, 1,
                        [&](LecuyerStream& s, std::int64_t first, std::int64_t last) {
                          s.fill(values.subspan(static_cast<std::size_t>(first),
                                                static_cast<std::size_t>(last - first)));
                        });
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
