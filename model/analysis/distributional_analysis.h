#pragma once
// The distributional analysis: where the groups of the population stand in the
// income distribution (ten weighted deciles of equivalised net income in the
// reference year and two years before and after it, of equivalised
// consumption in the reference year, and of lifetime income), how their
// incomes, finances and employment develop over the years held, and how a
// row's decile in the reference year compares with its lifetime decile. The
// tables go into a copy of DA1.xls, always through the workbook exchange.

#include <cstdint>
#include <vector>

#include "core/arrays.h"
#include "core/job.h"

// Ten weighted deciles of the counted rows, in ascending order of their keys
// (equal keys in row order): element r (1-based; element 0 unused) is the
// decile of row r, -1 for a row not counted. With fewer than 20 counted rows
// every counted row is in decile 1. Otherwise the rows take decile d in rank
// order, d moving on once the running weight exceeds d tenths of the counted
// weight.
std::vector<std::int32_t> weighted_deciles(const Vec1<double>& keys,
                                           const std::vector<bool>& counted,
                                           const Vec1<double>& weights);

struct DistributionTables {
  Array3<double> decile_groups;      // DecileGroupTable: 39 x 10 x 3 cross-sections
  Array2<double> lifetime_groups;    // LifetimeGroupTable: 39 x 10
  Array2<double> lifetime_cross;     // LifetimeDecileCrossTable: 20 x 10
  Array2<double> group_log_income;   // GroupLogIncomeSeries: 40 x years_held
  Array2<double> age_band_finance;   // AgeBandFinanceSeries: 147 x years_held
  Array3<double> employment;         // EmploymentSeries: 28 x years_held x 2
  Array2<double> population_counts;  // PopulationCountSeries: 3 x years_held
  Vec1<double> working_age_totals;   // WorkingAgeEmploymentTotals: 4
  // The calendar years of the three cross-sections (the reference year less
  // 2, the reference year, plus 2, each within the years held): the sheets
  // are named by the offsets alone, and near the first or last year held an
  // offset is not the year it names.
  Vec1<double> cross_section_years;  // 3
};

// The cell of a cross-section sheet that holds its calendar year: A2, under
// the title and outside every range of counts.
inline constexpr int kCrossSectionYearRow = 2;
inline constexpr int kCrossSectionYearColumn = 1;

DistributionTables compute_distribution(const Job& job);

// The first sheet row of the five employment statuses on the sheet
// "financials time-series": row 61, clear of the education block above
// (rows 55-58) and of the first finance block below (rows 67-73).
inline constexpr int kEmploymentStatusFirstRow = 61;

void write_distribution_workbook(const Job& job, const DistributionTables& tables);

void analyse_distribution(Job& job);
