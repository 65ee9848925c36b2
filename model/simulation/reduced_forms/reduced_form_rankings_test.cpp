#include "simulation/reduced_forms/reduced_form_rankings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Rows 1..n of column 1, all of one type, with the given ranking values.
ReducedFormUnits units_with(const std::vector<double>& values, int type = kSingleUnit) {
  ReducedFormUnits u;
  const int n = static_cast<int>(values.size());
  u.first_column = u.last_column = 1;
  u.rows.resize(n);
  u.ranking.sort_vector.resize(n);
  u.ranking.rank_vector.resize(n);
  u.unit_counts.resize(1, 2);
  u.unit_counts.fill(0);
  u.earning_counts.resize(1, 2);
  u.earning_counts.fill(0);
  for (int r = 1; r <= n; ++r) {
    u.rows(r).column = 1;
    u.rows(r).type = type;
    u.ranking.sort_vector(r) = values[static_cast<std::size_t>(r - 1)];
    ++u.unit_counts(1, type);
    if (values[static_cast<std::size_t>(r - 1)] > 0.01) ++u.earning_counts(1, type);
  }
  return u;
}

std::vector<int> deciles_of(const ReducedFormUnits& u, int ReducedFormUnit::*decile) {
  std::vector<int> d;
  for (int r = 1; r <= u.rows.size(); ++r) d.push_back(u.rows(r).*decile);
  return d;
}

}  // namespace

// 25 units: the boundary of decile k is NINT(2.5 k), halves away from zero;
// 3 units take deciles 2, 3 and 4. Values descend with the row, so the
// deciles come out in reverse row order; equal values keep row order.
TEST(ReducedFormRankings, DecileBoundariesOfSmallGroups) {
  std::vector<double> values;
  for (int r = 1; r <= 25; ++r) values.push_back(100.0 - r);
  ReducedFormUnits u = units_with(values);
  assign_reduced_form_deciles(u, {&ReducedFormUnit::wealth_decile, &u.unit_counts, false, 0});
  const std::vector<int> ascending = {1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5,  5, 5,
                                      6, 6, 7, 7, 7, 8, 8, 9, 9, 9, 10, 10};
  EXPECT_EQ(deciles_of(u, &ReducedFormUnit::wealth_decile),
            std::vector<int>(ascending.rbegin(), ascending.rend()));

  ReducedFormUnits three = units_with({5.0, 5.0, 1.0}, kCoupleUnit);
  assign_reduced_form_deciles(three,
                              {&ReducedFormUnit::net_income_decile, &three.unit_counts, false, 0});
  EXPECT_EQ(deciles_of(three, &ReducedFormUnit::net_income_decile), (std::vector<int>{3, 4, 2}));
}

// Types and columns are counted apart; rows outside the call's units take
// no decile.
TEST(ReducedFormRankings, TypesAndColumnsRankedApart) {
  ReducedFormUnits u = units_with({1, 2, 3, 4, 5, 6});
  u.last_column = 2;
  u.unit_counts.resize(2, 2);
  u.unit_counts.fill(0);
  const int column[] = {1, 2, 1, 0, 1, 2};
  const int type[] = {1, 1, 2, 1, 1, 1};
  for (int r = 1; r <= 6; ++r) {
    u.rows(r).column = column[r - 1];
    u.rows(r).type = type[r - 1];
    if (column[r - 1] > 0) ++u.unit_counts(column[r - 1], type[r - 1]);
  }
  assign_reduced_form_deciles(u, {&ReducedFormUnit::wealth_decile, &u.unit_counts, false, 0});
  // Two singles of a column (N = 2): NINT(0.2) = 0 < 1 moves the first to
  // decile 2, NINT(0.4) = 0 < 2 the second to 3; the couple alone in its
  // type (N = 1) takes decile 2.
  EXPECT_EQ(deciles_of(u, &ReducedFormUnit::wealth_decile), (std::vector<int>{2, 2, 2, 0, 3, 3}));
}

// Labour income: only earners (above 0.01) take part, counted among the
// earners; up to 150 earners of a type and column are all decile 5.
TEST(ReducedFormRankings, LabourIncomeDecilesOfEarners) {
  const DecileRanking labour{&ReducedFormUnit::labour_decile, nullptr, true, 150};
  std::vector<double> small(150, 0.0);
  for (int r = 1; r <= 150; ++r) small[static_cast<std::size_t>(r - 1)] = r;
  small.push_back(0.01);  // not an earner
  ReducedFormUnits u = units_with(small);
  DecileRanking ranking = labour;
  ranking.counts = &u.earning_counts;
  assign_reduced_form_deciles(u, ranking);
  std::vector<int> expected(150, 5);
  expected.push_back(0);
  EXPECT_EQ(deciles_of(u, &ReducedFormUnit::labour_decile), expected);

  std::vector<double> large;
  for (int r = 1; r <= 160; ++r) large.push_back(r);
  large.push_back(0.0);
  ReducedFormUnits v = units_with(large);
  ranking.counts = &v.earning_counts;
  assign_reduced_form_deciles(v, ranking);
  const std::vector<int> d = deciles_of(v, &ReducedFormUnit::labour_decile);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[15], 1);  // 16th of 160: boundary NINT(16)
  EXPECT_EQ(d[16], 2);
  EXPECT_EQ(d[159], 10);
  EXPECT_EQ(d[160], 0);
}
