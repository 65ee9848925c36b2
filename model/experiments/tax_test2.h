#pragma once
// Tax test 2: a table of independent cases from the workbook tax_test2, one
// per sheet row, each taken once through the tax-benefit calculator. Each
// case's age, calendar year and pensionable age are placed in the job's
// cohort frame, and it receives the tax residual of its age and year.
//
// Sheet "analysis": C2 the starting year, C3 the number of cases N (at most
// 99993, so that the last case row is sheet row 99999), C4 the return v; the
// case table from A7, N rows of 15 columns (c1 age, c2 adults, c3 children,
// c4 and c5 slots 1 and 2, c6 and c7 the health states, c10 to c15 the
// amounts). Results: N rows of net income, benefits, taxes and
// non-discretionary costs, written from L7 into a filled copy of the workbook
// (anals/tax_test2 under analysis_files, so the cases of the source stay as
// they are), or with AnalysisOptions element 33 at 0.5 or more into
// anals/tax_test2.csv.

#include <cstdint>
#include <filesystem>

#include "core/arrays.h"
#include "core/job.h"
#include "decisions/budget/tax_wrapper.h"
#include "experiments/tax_test1.h"
#include "experiments/tax_test_shared.h"

inline constexpr const char* kTaxTest2Workbook = "tax_test2";
inline constexpr int kTaxTest2CaseColumns = 15;
inline constexpr int kTaxTest2CaseRow = 7;
inline constexpr int kTaxTest2ResultColumn = 12;
inline constexpr int kTaxTest2ResultColumns = 4;
inline constexpr std::int32_t kTaxTest2MostCases = 99993;

// The header range C2:C4 as read.
struct TaxTest2Header {
  double year = 0.0;        // C2
  double case_count = 0.0;  // C3
  double v = 0.0;           // C4
};

// N from the header: more than 99993 cases stop the run with the two lines
// of the harness; a count that is negative or not a whole-number cell stops
// it naming C3.
std::int32_t tax_test2_case_count(const TaxTest2Header& header,
                                  const std::filesystem::path& workbook);

// Evaluates the N x 15 case table (row j = case j, sheet row 6 + j); the
// running year starts at C2 and becomes the year each case is placed in.
TaxTestResults evaluate_tax_test2(const Job& job, const TaxTest2Header& header,
                                  const Array2<double>& cases,
                                  const std::filesystem::path& workbook,
                                  TaxVarsRoutine* routine = nullptr);

// The tax residual of the case at period p and calendar year y: the couples'
// table for two adults when adults are held explicitly (ModelOptions element
// 18), the general one otherwise. A period or year outside the tables stops
// the run naming the case.
double tax_test2_residual(const Job& job, std::int32_t period, std::int32_t year, double adults,
                          const std::filesystem::path& workbook, int case_index);
