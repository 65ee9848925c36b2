#pragma once
// Income moments: for each income-moment group (all, graduates, non-graduates,
// self-employed, those that exist), each age of AnalysisOptions elements 27-28
// and each calendar year of elements 29-30, the weighted mean and variance of
// the logarithm of net income, labour income and human capital, singles and
// adults in couples apart. An adult of a couple weighs one half; a statistic of
// fewer than 11 positive values is 0 (and written as no value). Each group is
// written by the output rule.

#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis_work.h"

#include "core/arrays.h"
#include "core/job.h"

struct IncomeMomentGroup {
  int number = 1;            // 1 all, 2 graduates, 3 non-graduates, 4 self-employed
  std::string workbook_name;  // "income_moments - all.xls", ...
};
// The groups of the job, in their order.
std::vector<IncomeMomentGroup> income_moment_groups(const Job& job);

// The twelve blocks of one group (ages x years each), in output order: the
// singles' means of net income, labour income, human capital, their
// variances, then the same for couples.
struct IncomeMoments {
  int first_age = 0, last_age = 0, first_year = 0, last_year = 0;
  std::vector<Array2<double>> blocks;  // 12 tables, ages x years
  // The adults behind each statistic (positive values counted): singles' net
  // income, labour income, human capital, then couples'; 0 for a year
  // outside the years held.
  std::vector<Array2<double>> counts;  // 6 tables, ages x years
};

// The fewest adults behind a statistic; below it the statistic is 0 in the
// blocks and has no value in the written output.
inline constexpr int kIncomeMomentMinimumCount = 11;

// The blocks as written: a statistic of fewer than the minimum of adults (or
// of a year not held) is NaN, which the workbook shows as an empty cell and
// the CSV form as "NaN", so that a thin cell does not read as a mean log of
// 0 (an income of 1) or a variance of 0.
std::vector<Array2<double>> income_moment_blocks_as_written(const IncomeMoments& m);
IncomeMoments compute_income_moments(const Job& job, int group);
// The same as work for the analyses' region, handing the blocks to `write`.
AnalysisWork income_moments_work(const Job& job, int group,
                                 std::function<void(IncomeMoments&)> write);

// The whole analysis, one work per group in their order, each writing its
// group's output.
std::vector<AnalysisWork> income_moments_analysis_work(Job& job);

void analyse_income_moments(Job& job);
