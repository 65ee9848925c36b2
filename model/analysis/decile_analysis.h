#pragma once
// The decile analysis: the units of the population in the store ranked by
// their mean equivalised net income over the analysed years, cut at each age
// of the life course into tenths of weight in rank order, and seventeen
// characteristics averaged per tenth; with a base population the same table
// of the base and the differences. Tables of age_count rows by 181 columns:
//   1            observations used at the age (n - 2m)
//   1 + 10(s-1) + j  statistic s = 1..17 of tenth j = 1..10: na, consumption,
//                leis, any adult employed, share of adults employed, labinc,
//                personal pension, its share above 0.0001, prett, net, debt,
//                share in debt, non-negative wealth, w2 - w, w2, ranking
//                income, Val (in the differences: relative or compensating)
//   171 + j      the ranking income at which tenth j closed

#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/base_population.h"
#include "core/arrays.h"
#include "core/job.h"

inline constexpr int kDecileColumns = 181;
// With compensating variations, row 2 of the differences sheet from this
// sheet column (beside the table, which ends in column 182), or
// analysis_dec_cv_counts.csv:
// the valued units, the answers cut off at the lower bound, at the upper
// bound and at the own resources, the unit years the base does not hold.
// Outputs of the analysis that a run does not write are removed from the job
// directory, so no earlier run's tables stand beside its own.
inline constexpr int kDecileCountsColumn = 185;

// What the tabulation needs that the compensating-variation stage reads too.
struct DecileRanking {
  std::vector<std::int32_t> rank;   // rows in ascending order of ranking income
  Array2<double> ranking_income;    // rows x 2 (population 1, the base)
  std::vector<int> birth_year;      // per row (1-based; 0 unused)
  std::vector<char> in_window;      // the row's birth year lies in the window
  std::vector<int> common_columns;  // population-1 columns of the analysed common years
};

// The routines of neighbouring stages the analysis hands its results to.
struct DecileAnalysisRoutines {
  BaseCsvRead csv_read = read_base_csv_file;
  // Replaces columns 162..171 of the differences table; when empty the
  // differences are relative differences of Val.
  std::function<void(Job&, Array2<double>& differences, const DecileRanking&, BasePopulation&)>
      compensating_variations;
};

void analyse_deciles_against_base(Job& job);
// The analysis with the neighbouring stages given.
void run_decile_analysis(Job& job, const DecileAnalysisRoutines& routines);

// The steps, for tests. The birth-year or calendar-year window (with its
// console lines), the common years of the store and the base, the ranking
// income and the rank order; false when the window holds no simulated year.
bool rank_for_deciles(Job& job, const BasePopulation* base, DecileRanking& ranking);
// The table of the store's population (base null) or of the base, over the
// ranking's rows and common years.
Array2<double> tabulate_deciles(const Job& job, const DecileRanking& ranking,
                                const BasePopulation* base);
