#pragma once
// Stable ranking: the permutation of 1-based indices that lists a vector's
// values in ascending order, equal values in the order of their indices. The
// values are never moved; comparisons go through the index vector.

#include <cstdint>

#include "core/arrays.h"

// The pair of vectors that serial population code fills and ranks: the values
// to rank and the ranking. Whoever ranks sizes both, fills the sort vector and
// calls rank_sort_vector.
struct SortRankVectors {
  Vec1<double> sort_vector;
  Vec1<std::int32_t> rank_vector;
};

// Ranks the first N = min(size of x, size of r) values of x into r(1..N);
// entries of r beyond N are left as they were. Safe on parallel threads.
void rank_real_vector(const Vec1<double>& x, Vec1<std::int32_t>& r);
void rank_integer_vector(const Vec1<std::int32_t>& x, Vec1<std::int32_t>& r);

// Ranks the sort vector into the rank vector. n is the length the caller gave
// both vectors; the work buffer is sized by the ranked length whatever n says.
void rank_sort_vector(SortRankVectors& vectors, std::int32_t n);

// The same stable ranking of x(1..n) by repeated search for the next larger
// value, order n^2. Every value must exceed -1e10.
void rank_by_repeated_minimum(Vec1<std::int32_t>& r, const Vec1<double>& x, std::int32_t n);

// The merge-sort kernel on raw arrays: x[0..n-1] values, r[0..n-1] receives
// 1-based indices, work holds at least n integers.
void merge_rank(const double* x, std::int32_t* r, std::int64_t n, std::int32_t* work);
void merge_rank(const std::int32_t* x, std::int32_t* r, std::int64_t n, std::int32_t* work);
