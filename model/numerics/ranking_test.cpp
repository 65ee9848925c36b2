/*
 * Checks that the ranking routines agree with hand-worked answers and with a stable standard sort.
 * rank_all_ways runs one input through each applicable routine and returns the rankings side by
 * side, so a test compares them all with one expected vector. Later tests cover mismatched
 * lengths, a short work length and empty input.
 */
#include "numerics/ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

Vec1<double> reals(const std::vector<double>& v) {
  Vec1<double> x(static_cast<std::int64_t>(v.size()));
  std::copy(v.begin(), v.end(), x.data());
  return x;
}

std::vector<std::int32_t> to_vector(const Vec1<std::int32_t>& r) {
  return std::vector<std::int32_t>(r.data(), r.data() + r.size());
}

// The reference: a stable sort of the 1-based indices by value.
std::vector<std::int32_t> stable_reference(const std::vector<double>& x) {
  std::vector<std::int32_t> idx(x.size());
  std::iota(idx.begin(), idx.end(), 1);
  std::stable_sort(idx.begin(), idx.end(),
                   [&](std::int32_t a, std::int32_t b) { return x[a - 1] < x[b - 1]; });
  return idx;
}

// Every routine on the same values: the real and sort-vector merge sorts, the
// integer merge sort on integral values, the repeated-minimum ranking.
std::vector<std::vector<std::int32_t>> rank_all_ways(const std::vector<double>& values) {
  const auto n = static_cast<std::int64_t>(values.size());
  std::vector<std::vector<std::int32_t>> results;
  // Sized beforehand because the routine ranks only as many values as the shorter vector holds; an
  // empty r would stay empty.
  Vec1<std::int32_t> r(n);
  rank_real_vector(reals(values), r);
  results.push_back(to_vector(r));

  SortRankVectors vectors;
  vectors.sort_vector = reals(values);
  vectors.rank_vector.resize(n);
  rank_sort_vector(vectors, static_cast<std::int32_t>(n));
  results.push_back(to_vector(vectors.rank_vector));

  // The integer routine joins in only when the conversion loses nothing; with a value such as
  // -0.5, truncation would create false ties, so three rankings come back instead of four.
  if (std::all_of(values.begin(), values.end(), [](double v) { return v == std::trunc(v); })) {
    Vec1<std::int32_t> xi(n), ri(n);
    for (std::int64_t i = 1; i <= n; ++i) xi(i) = static_cast<std::int32_t>(values[i - 1]);
    rank_integer_vector(xi, ri);
    results.push_back(to_vector(ri));
  }
  Vec1<std::int32_t> rm(n);
  rank_by_repeated_minimum(rm, reals(values), static_cast<std::int32_t>(n));
  results.push_back(to_vector(rm));
  return results;
}

TEST(Ranking, WorkedCasesFromEveryRoutine) {
  // r lists indices in ascending order of value, not the rank of each element: {3, 1, 2} gives {2,
  // 3, 1}, whereas the ranks would be {3, 1, 2}.
  const struct {
    std::vector<double> x;
    std::vector<std::int32_t> r;
  } cases[] = {
      {{3, 1, 2}, {2, 3, 1}},
      {{5, 9, 5, 9, 5}, {1, 3, 5, 2, 4}},
      {{2, 2, 2, 2}, {1, 2, 3, 4}},
      {{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {{4}, {1}},
      {{2, 1}, {2, 1}},
  };
  for (const auto& c : cases)
    for (const auto& result : rank_all_ways(c.x)) EXPECT_EQ(result, c.r) << c.x.size();
}

TEST(Ranking, EqualsStableSortOnRandomVectorsWithManyTies) {
  std::mt19937 rng(20260101);
  std::vector<int> lengths;
  for (int n = 1; n <= 70; ++n) lengths.push_back(n);
  // 129 and 4097 are one above a power of two, so the last merge has a right run of one element.
  // Lengths above 256 also use the heap buffer.
  for (int n : {127, 128, 129, 1000, 4097}) lengths.push_back(n);
  for (int n : lengths) {
    for (int distinct : {2, 5, 1000}) {
      std::uniform_int_distribution<int> pick(0, distinct - 1);
      std::vector<double> x(n);
      // Multiples of 0.5 are exact, so equal picks tie exactly. The lowest value, -1.0, stays
      // above the -1e10 floor of the repeated-minimum ranking.
      for (double& v : x) v = pick(rng) * 0.5 - 1.0;
      const auto expected = stable_reference(x);
      for (const auto& result : rank_all_ways(x)) ASSERT_EQ(result, expected) << "n " << n;
    }
  }
}

TEST(Ranking, OnlyTheFirstNEntriesOfALongerRankVectorChange) {
  Vec1<std::int32_t> r(6);
  // -7 is never a valid index, so any write beyond the third entry would show.
  r.fill(-7);
  rank_real_vector(reals({3, 1, 2}), r);
  EXPECT_EQ(to_vector(r), (std::vector<std::int32_t>{2, 3, 1, -7, -7, -7}));

  SortRankVectors vectors;  // rank vector shorter than the sort vector: N = 2
  vectors.sort_vector = reals({3, 1, 2});
  vectors.rank_vector.resize(2);
  // Only 3 and 1 are ranked, giving {2, 1}; the length argument 3 affects just the buffer.
  rank_sort_vector(vectors, 3);
  EXPECT_EQ(to_vector(vectors.rank_vector), (std::vector<std::int32_t>{2, 1}));
}

TEST(Ranking, SortVectorWithAShortWorkLengthStillRanks) {
  // The length argument sizes the work buffer; one below the vector length
  // must not let the merge write past it.
  std::vector<double> x(300);
  // Eleven distinct values in the order 0, 4, 8, 1, ... give many ties and unordered runs.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>((i * 37) % 11);
  SortRankVectors vectors;
  vectors.sort_vector = reals(x);
  vectors.rank_vector.resize(300);
  // The last merge has a left run of 256 indices to buffer, far more than the length of 1 passed
  // here.
  rank_sort_vector(vectors, 1);
  EXPECT_EQ(to_vector(vectors.rank_vector), stable_reference(x));
}

TEST(Ranking, EmptyVectorsAreLeftAlone) {
  Vec1<std::int32_t> r;
  rank_real_vector(Vec1<double>(), r);
  SortRankVectors vectors;
  rank_sort_vector(vectors, 0);
  Vec1<std::int32_t> rm(2);
  rm.fill(5);
  // A length of 0 returns before anything is read or written, although both vectors hold two
  // entries.
  rank_by_repeated_minimum(rm, reals({1, 2}), 0);
  EXPECT_EQ(to_vector(rm), (std::vector<std::int32_t>{5, 5}));
}

}  // namespace
