#pragma once
// Tax test 1: one benefit unit (the case) from the workbook tax_test1, taken
// through the tax-benefit calculator once per pair of amounts of its amount
// table. The pair goes into the earnings slots (3, 4) below the case's
// pensionable age and into the pension slots (15, 16) from it on.
//
// Sheet "analysis": the case row A5:Q5 (c1 age, c2 year, c3 adults, ...,
// c16 and c17 the health states of the two adults), the detail row A9:U9
// (d1 to d21), the amount table A15:B5014 (one pair per row; the table ends at
// the first row after the first whose two amounts sum to less than 1e-5).
// Results: one row per evaluated pair, C = 4 + NT columns, NT the further tax
// outputs beyond the standard 20 (PolicyParameters element 13 minus 12):
// net income, net income after the three non-discretionary costs, benefits,
// taxes, then outputs 21 to 20 + NT. They go into a filled copy of the
// workbook, anals/tax_test1 under analysis_files, from C15 on, or with
// AnalysisOptions element 33 at 0.5 or more into anals/tax_test1.csv.

#include <cstdint>
#include <filesystem>

#include "core/arrays.h"
#include "core/job.h"
#include "decisions/budget/tax_wrapper.h"
#include "experiments/tax_test_shared.h"

inline constexpr const char* kTaxTest1Workbook = "tax_test1";
inline constexpr int kTaxTest1CaseColumns = 17;
inline constexpr int kTaxTest1DetailColumns = 21;
inline constexpr int kTaxTest1AmountRows = 5000;
inline constexpr int kTaxTest1CaseRow = 5;
inline constexpr int kTaxTest1DetailRow = 9;
inline constexpr int kTaxTest1AmountRow = 15;
inline constexpr int kTaxTest1ResultColumn = 3;

// What the read of the three ranges returns.
struct TaxTest1Sheet {
  Vec1<double> case_row;    // c1 .. c17
  Vec1<double> detail_row;  // d1 .. d21
  Array2<double> amounts;   // x1(l), x2(l) for l = 1 .. 5000

  TaxTest1Sheet();  // all cells 0, as blank cells read
};

// Evaluated rows of a harness: `rows` holds all the rows the harness can
// evaluate, NaN beyond the first `row_count`.
struct TaxTestResults {
  Array2<double> rows;
  std::int32_t row_count = 0;
};

// The case's pensionable age from the timetable of PolicyParameters (elements
// 70, 72 to 77, 79 to 84) applied to its birth year: the first (year, age)
// pair the case has reached wins, 999 standing for "none yet", element 84 when
// none applies. The value is the element's own real.
double tax_test1_pensionable_age(const OptionRecord& policy, std::int32_t birth_year);

// The input vector of the case (every slot the case does not set is 0; slots
// 3, 4, 15 and 16 are left for the amount pairs).
void fill_tax_test1_inputs(const TaxTest1Sheet& sheet, double pensionable_age,
                           const std::filesystem::path& workbook, Vec1<double>& inputs);

// NT, refused when negative or beyond the outputs the output vector holds.
std::int32_t tax_test1_further_outputs(const Job& job);

// Evaluates the amount pairs of the case; `routine` stands in for TAX_VARS.
TaxTestResults evaluate_tax_test1(const Job& job, const TaxTest1Sheet& sheet,
                                  const std::filesystem::path& workbook,
                                  TaxVarsRoutine* routine = nullptr);

// The three ranges read in one call (data rows 5000, data columns 21).
TaxTest1Sheet read_tax_test1_sheet(const std::filesystem::path& workbook,
                                   const RangeExchange& exchange);
