#pragma once
// The calibration analysis: the population in the store described age by age
// (CalibrationTable, age_count rows by 83 columns, row r the age r + the first
// age of the life course - 1), for one calendar year (a cross section), one
// birth cohort over its ages, or the reference year when neither is given. Its
// column 8 holds summary statistics that are not per age (rows 1 to 39), and
// WealthByAgeBandTable the mean wealth of the reference-year age bands in
// every year held. The result goes to a copy of calibn.xls, or with CSV output
// the per-age table alone to anals.
//
// The summary column needs 39 rows, so the analysis refuses a life course of
// fewer than 39 ages (rather than drop summary rows from its output).

#include <functional>
#include <optional>
#include <string>

#include "analysis/analysis_work.h"

#include "core/arrays.h"
#include "core/job.h"

inline constexpr int kCalibrationColumns = 83;
inline constexpr int kCalibrationSummaryRows = 39;

struct CalibrationResult {
  Array2<double> table;           // CalibrationTable: age_count x 83
  Array2<double> wealth_by_band;  // WealthByAgeBandTable: years_held x 7
};

// The statistics, without the output. At most one of the two is given; when
// both are, the cohort decides the observation columns.
CalibrationResult compute_calibration(const Job& job, std::optional<int> cross_section_year,
                                      std::optional<int> birth_year);

// The same as work for the analyses' region, which hands the result to
// `write` once it is complete.
AnalysisWork calibration_work(const Job& job, std::optional<int> cross_section_year,
                              std::optional<int> birth_year,
                              std::function<void(CalibrationResult&)> write);

// The output workbook's name: "<job> <year>cs.xls", "<job> <birth year>by.xls"
// or "<job>_cal.xls" (the year in a field of four characters).
std::string calibration_workbook_name(const std::string& job_name,
                                      std::optional<int> cross_section_year,
                                      std::optional<int> birth_year);

// The whole analysis, its output included; the work stops at once on a life
// course too short for the summary column.
AnalysisWork calibration_analysis_work(Job& job, std::optional<int> cross_section_year,
                                       std::optional<int> birth_year);
void analyse_calibration(Job& job, std::optional<int> cross_section_year,
                         std::optional<int> birth_year);
