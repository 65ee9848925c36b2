#include "numerics/ranking.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/fatal.h"
#include "core/text.h"

namespace {

// Bottom-up merge sort on indices. The first two passes (pairs, then blocks of
// four) are done by direct comparisons; the doubling passes merge runs through
// a buffer holding the left run. Ties always go to the element of the left run,
// which makes the ranking stable.
template <typename T>
void merge_rank_impl(const T* x, std::int32_t* r, std::int64_t n, std::int32_t* work) {
  if (n <= 0) return;
  // x at a 1-based index held in r.
  auto v = [x](std::int32_t idx) { return x[idx - 1]; };

  for (std::int64_t i = 1; i < n; i += 2) {  // r[i-1], r[i] are positions i, i+1
    const auto lo = static_cast<std::int32_t>(i), hi = static_cast<std::int32_t>(i + 1);
    if (x[i - 1] <= x[i]) {
      r[i - 1] = lo;
      r[i] = hi;
    } else {
      r[i - 1] = hi;
      r[i] = lo;
    }
  }
  if (n % 2 == 1) r[n - 1] = static_cast<std::int32_t>(n);
  if (n <= 2) return;

  // Blocks of four: two ordered pairs (a1 a2) (b1 b2), or a pair and a single b1.
  for (std::int64_t start = 0; start + 2 < n; start += 4) {
    std::int32_t* block = r + start;
    const std::int32_t a1 = block[0], a2 = block[1], b1 = block[2];
    if (v(a2) <= v(b1)) continue;  // already in order
    if (start + 3 < n) {
      const std::int32_t b2 = block[3];
      // b1 < a2 is known.
      if (v(b1) < v(a1)) {
        block[0] = b1;
        if (v(b2) < v(a1)) {
          block[1] = b2; block[2] = a1; block[3] = a2;
        } else if (v(b2) < v(a2)) {
          block[1] = a1; block[2] = b2; block[3] = a2;
        } else {
          block[1] = a1; block[2] = a2; block[3] = b2;
        }
      } else {
        block[0] = a1;
        block[1] = b1;
        if (v(b2) < v(a2)) {
          block[2] = b2; block[3] = a2;
        } else {
          block[2] = a2; block[3] = b2;
        }
      }
    } else {  // pair and a single element, b1 < a2
      if (v(b1) < v(a1)) {
        block[0] = b1; block[1] = a1; block[2] = a2;
      } else {
        block[0] = a1; block[1] = b1; block[2] = a2;
      }
    }
  }

  for (std::int64_t run = 4; run < n; run *= 2) {
    for (std::int64_t start = 0; start + run < n; start += 2 * run) {
      std::int32_t* out = r + start;
      const std::int64_t left_len = run;
      const std::int64_t right_end = std::min(start + 2 * run, n) - start;
      if (v(out[left_len - 1]) <= v(out[left_len])) continue;  // runs already in order
      std::copy(out, out + left_len, work);
      std::int64_t i = 0, j = left_len, k = 0;
      // The current values of both runs stay in registers between steps.
      T left_value = v(work[0]), right_value = v(out[j]);
      for (;;) {
        if (right_value < left_value) {
          out[k++] = out[j++];
          if (j == right_end) break;
          right_value = v(out[j]);
        } else {
          out[k++] = work[i++];
          if (i == left_len) break;
          left_value = v(work[i]);
        }
      }
      while (i < left_len) out[k++] = work[i++];
      // When the left run is used up, the rest of the right run is in place.
    }
  }
}

// Scratch for the small vectors the optimiser ranks on every iteration stays on
// the stack; long vectors take a heap buffer for the one call.
template <typename T>
void rank_with_local_buffer(const T* x, std::int32_t* r, std::int64_t n) {
  constexpr std::int64_t kStackEntries = 256;
  if (n <= kStackEntries) {
    std::array<std::int32_t, kStackEntries> work;
    merge_rank_impl(x, r, n, work.data());
  } else {
    std::vector<std::int32_t> work(static_cast<std::size_t>(n));
    merge_rank_impl(x, r, n, work.data());
  }
}

}  // namespace

void merge_rank(const double* x, std::int32_t* r, std::int64_t n, std::int32_t* work) {
  merge_rank_impl(x, r, n, work);
}
void merge_rank(const std::int32_t* x, std::int32_t* r, std::int64_t n, std::int32_t* work) {
  merge_rank_impl(x, r, n, work);
}

void rank_real_vector(const Vec1<double>& x, Vec1<std::int32_t>& r) {
  rank_with_local_buffer(x.data(), r.data(), std::min(x.size(), r.size()));
}

void rank_integer_vector(const Vec1<std::int32_t>& x, Vec1<std::int32_t>& r) {
  rank_with_local_buffer(x.data(), r.data(), std::min(x.size(), r.size()));
}

void rank_sort_vector(SortRankVectors& vectors, std::int32_t n) {
  const std::int64_t count = std::min(vectors.sort_vector.size(), vectors.rank_vector.size());
  if (count <= 0) return;
  // A buffer of n entries would be too short when n is below the ranked length.
  std::vector<std::int32_t> work(static_cast<std::size_t>(std::max<std::int64_t>(n, count)));
  merge_rank_impl(vectors.sort_vector.data(), vectors.rank_vector.data(), count, work.data());
}

void rank_by_repeated_minimum(Vec1<std::int32_t>& r, const Vec1<double>& x, std::int32_t n) {
  if (n <= 0) return;
  if (x.size() < n || r.size() < n)
    internal_error(format("ranking of %d values given vectors of %lld and %lld entries", n,
                          static_cast<long long>(x.size()), static_cast<long long>(r.size())));
  double threshold = -1e10;
  std::int32_t k = 1;
  while (k <= n) {
    std::int32_t first = 0;
    for (std::int32_t i = 1; i <= n; ++i)
      if (x(i) > threshold && (first == 0 || x(i) < x(first))) first = i;
    if (first == 0)  // only values at or below -1e10 (or NaN) remain
      internal_error("ranking by repeated minimum met a value not above -1e10");
    const double value = x(first);
    for (std::int32_t i = first; i <= n; ++i)
      if (x(i) == value) r(k++) = i;
    threshold = value;
  }
}
