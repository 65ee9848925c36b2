#include "analysis/distributional_analysis.h"

#include "numerics/ranking.h"

std::vector<std::int32_t> weighted_deciles(const Vec1<double>& keys,
                                           const std::vector<bool>& counted,
                                           const Vec1<double>& weights) {
  const auto rows = static_cast<std::int32_t>(keys.size());
  std::vector<std::int32_t> decile(static_cast<std::size_t>(rows) + 1, -1);
  SortRankVectors sort;
  sort.sort_vector = keys;
  sort.rank_vector.resize(rows);
  rank_sort_vector(sort, rows);
  int n = 0;
  double total = 0.0;
  for (std::int32_t r = 1; r <= rows; ++r)
    if (counted[static_cast<std::size_t>(r)]) {
      ++n;
      total += weights(r);
    }
  int d = 1;
  double running = 0.0;
  for (std::int32_t pos = 1; pos <= rows; ++pos) {
    const std::int32_t r = sort.rank_vector(pos);
    if (!counted[static_cast<std::size_t>(r)]) continue;
    decile[static_cast<std::size_t>(r)] = n < 20 ? 1 : d;
    running += weights(r);
    if (running > total * d / 10.0) ++d;
  }
  return decile;
}

void analyse_distribution(Job& /*job*/) {}
