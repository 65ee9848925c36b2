#pragma once
// Standard normal draws by the Box-Muller transform, cosine branch only:
// x = sqrt(-2 ln(1 - u1)) cos(6.283185307 u2), two uniforms per draw. The
// angle factor is the model's literal 6.283185307, not 2 pi to full precision.

#include "core/arrays.h"
#include "innovations/uniform_generator.h"

// Fills a rows x columns column-major matrix from the stream, row by row
// (across the columns of a row first): element (i, j) takes the draws
// 2((i-1) columns + j) - 1 and 2((i-1) columns + j). Nothing is drawn when
// either extent is below 1.
void fill_standard_normal(LecuyerStream& stream, double* matrix, int rows, int columns);

// Re-seeds the generator, then fills the matrix as above in one unbroken
// stretch of the stream. A vector is filled as a 1 x n matrix.
void draw_standard_normal_matrix(UniformGenerator& generator, double* matrix, int rows, int columns);
void draw_standard_normal_matrix(UniformGenerator& generator, Array2<double>& matrix);
void draw_standard_normal_matrix(UniformGenerator& generator, Vec1<double>& vector);
