#pragma once
// Standard normal draws by the Box-Muller transform, cosine branch only:
// x = sqrt(-2 ln(1 - u1)) cos(6.283185307 u2), two uniforms per draw. The
// angle factor is the model's literal 6.283185307, not 2 pi to full precision.

#include <span>

#include "core/arrays.h"
#include "innovations/uniform_generator.h"

// Fills a rows x columns column-major matrix from the stream, row by row
// (across the columns of a row first): element (i, j) takes the draws
// 2((i-1) columns + j) - 1 and 2((i-1) columns + j). Nothing is drawn when
// either extent is below 1. The stream is left after the last draw. Filled
// in parallel (chunks of the order, each from its own copy of the stream
// moved on to its first draw): the same values at any number of threads.
void fill_standard_normal(LecuyerStream& stream, double* matrix, int rows, int columns);

// The values in order, each one further draw of the stream (as
// LecuyerStream::fill), filled in parallel in the same way.
void fill_uniform_in_parallel(LecuyerStream& stream, std::span<double> values);

// Re-seeds the generator, then fills the matrix as above in one unbroken
// stretch of the stream. A vector is filled as a 1 x n matrix.
void draw_standard_normal_matrix(UniformGenerator& generator, double* matrix, int rows, int columns);
void draw_standard_normal_matrix(UniformGenerator& generator, Array2<double>& matrix);
void draw_standard_normal_matrix(UniformGenerator& generator, Vec1<double>& vector);
