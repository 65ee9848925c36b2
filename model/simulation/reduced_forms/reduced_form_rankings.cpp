/*
 * Sorts the rows once by ranking value, then walks that order for each period column with separate
 * place and decile counters per unit type.
 */
#include "simulation/reduced_forms/reduced_form_rankings.h"

#include <array>

#include "core/nint.h"

namespace {

constexpr double kEarningThreshold = 0.01;
constexpr int kMiddleDecile = 5;

}  // namespace

void assign_reduced_form_deciles(ReducedFormUnits& units, const DecileRanking& ranking) {
  const std::int32_t n = static_cast<std::int32_t>(units.rows.size());
  rank_sort_vector(units.ranking, n);
  const Vec1<double>& value = units.ranking.sort_vector;
  const Vec1<std::int32_t>& order = units.ranking.rank_vector;
  for (int c = units.first_column; c <= units.last_column; ++c) {
    std::array<int, 2> place{0, 0};
    std::array<int, 2> decile{1, 1};
    for (std::int32_t k = 1; k <= n; ++k) {
      const int row = order(k);
      ReducedFormUnit& u = units.rows(row);
      if (u.column != c) continue;
      // Negated so that a NaN value sits out too.
      if (ranking.earners_only && !(value(row) > kEarningThreshold)) continue;
      const int N = (*ranking.counts)(c, u.type);
      const std::size_t t = static_cast<std::size_t>(u.type - 1);
      if (ranking.earners_only && N <= ranking.small_group) {
        u.*ranking.decile = kMiddleDecile;
        continue;
      }
      place[t] += 1;
      // Moves one decile at most per unit: with N = 3 the first unit has NINT(0.3) = 0 < 1 and
      // takes decile 2.
      if (nint(N / 10.0 * decile[t]) < place[t]) decile[t] += 1;
      u.*ranking.decile = decile[t];
    }
  }
}
