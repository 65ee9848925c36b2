#pragma once
// What the two tax test harnesses share: the workbook exchange they read their
// cases through and write their results through, the sums of tax outputs they
// report, the health slots of the tax input vector, and their file places
// under the root directory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/job.h"

// One exchange of rectangles of workbook sheets, as the workbook library takes
// it: range k is rows x columns cells from its top-left cell (first row, first
// column; A1 is (1, 1)), and `data` holds data_rows x data_columns x n reals,
// first index fastest, element (i, j, k) being cell (i, j) of range k.
struct RangeCall {
  enum class Mode {
    kFillTemplate,  // copy `workbook` to `save_as` and write the ranges into the copy
    kRead,          // the cells of the ranges into `data`, a blank cell as 0
  };
  std::filesystem::path workbook;
  std::filesystem::path save_as;  // empty when reading
  Mode mode = Mode::kRead;
  std::vector<std::string> sheet_names;
  std::vector<int> first_rows, first_columns, row_counts, column_counts;
  int data_rows = 0;
  int data_columns = 0;
  std::span<double> data;
};

// The door through which a harness reaches the workbook library; the job
// dispatcher passes exchange_with_workbook_library, tests may pass an
// in-memory stand-in.
using RangeExchange = std::function<void(const RangeCall&)>;

// The call made through the workbook library (a failure there is a fatal stop
// with the library's lines).
void exchange_with_workbook_library(const RangeCall& call);

// One range of the harness sheet: rows x columns cells from (first_row,
// first_column), its cells in `data`.
RangeCall single_range_call(const std::filesystem::path& workbook, RangeCall::Mode mode,
                            int first_row, int first_column, int rows, int columns,
                            std::span<double> data);

// Writes rows 1 to `rows` of `results` (all its columns) from cell
// (first_row, first_column) of the harness sheet into a filled copy of
// `workbook` saved as `save_as`.
void write_results_range(const RangeExchange& exchange, const std::filesystem::path& workbook,
                         const std::filesystem::path& save_as, int first_row, int first_column,
                         const Array2<double>& results, int rows);

// The sheet that holds the cases of both harnesses.
inline constexpr const char* kTaxTestSheet = "analysis";

// root/analysis_files/<workbook>: the source workbook of a harness.
std::filesystem::path tax_test_workbook_path(const Job& job, const char* workbook);
// root/analysis_files/anals/<name>: where the results go.
std::filesystem::path tax_test_results_path(const Job& job, const std::string& name);

// The spreadsheet name of a cell ("A1", "P5", "AA13").
std::string cell_name(int row, int column);

// Sums of a tax output vector (outputs numbered from 1, as TAX_VARS reports them).
double net_income_output(std::span<const double> outputs);        // output 1
double non_discretionary_costs(std::span<const double> outputs);  // outputs 2 to 4
double benefit_total(std::span<const double> outputs);            // outputs 5 to 11
double tax_total(std::span<const double> outputs);                // outputs 12 to 20

// Sets input slot base + state to 1 (86 for the first adult, 96 for the
// second). A state that is not a whole-number cell, or that puts the slot
// outside the input vector, stops the run naming the cell; a state outside 1 to
// 10 that stays inside the vector is passed on for the tax-benefit calculator
// to judge.
inline constexpr int kFirstAdultHealthBase = 86;
inline constexpr int kSecondAdultHealthBase = 96;
struct CellPlace {
  const char* harness;  // "tax test 1"
  const std::filesystem::path* workbook;
  int row;
  int column;
};
void set_health_slot(Vec1<double>& inputs, int base, double state, const char* adult,
                     const CellPlace& cell);

// The tax-benefit calculator refuses a unit that the cells of a case make
// impossible, but it knows no workbook; these make its tests on the cells
// before the call, so that the stop names the harness, the cell and what was
// expected. A count of adults (1 to 2), children (0 to 100) or a probability
// (0 to 1) feeding input element `element`:
void check_case_count_cell(double value, const char* what, int element, double lowest,
                           double highest, const CellPlace& cell);
// A health state of an adult (1, the first, or 2) from 1 to 10, so that the
// adult's probabilities sum to 1, with the calculator's line for that adult.
void check_case_health_state(double state, int adult, const CellPlace& cell);

// The cases are amounts of the tax base year, where every uprating factor of
// the tax inputs (slots 109 to 113, the financial year-table ratios, and 114,
// the earnings-growth factor) is 1; left at 0 they would make every
// threshold and amount of the calculator 0.
void set_base_year_uprating(Vec1<double>& inputs);

// A cell read as a whole number (halves away from zero); a value that is not
// finite or does not fit a 32-bit integer stops the run naming the cell.
std::int32_t whole_number_cell(double value, const char* what, const CellPlace& cell);

// Writes rows 1..row_count of `results` (all its columns) to `path` as a CSV
// table with 5 significant digits.
void write_tax_test_csv(const Array2<double>& results, std::int32_t row_count,
                        const std::filesystem::path& path);
