/*
 * Carries the cases and results of the tax tests between workbook cells and plain arrays, and
 * checks cell values before they reach the tax inputs. Results pass from write_results_range
 * through single_range_call to whatever RangeExchange the caller hands in;
 * exchange_with_workbook_library is the one that ends in the workbook library. The checks return
 * quietly or stop the run with lines that place the cell through a CellPlace. Nothing is kept here
 * between calls, so the caller owns the inputs, outputs and cell data throughout.
 */
#include "experiments/tax_test_shared.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "jobs/workbook_exchange.h"
#include "numerics/csv_table.h"

std::filesystem::path tax_test_workbook_path(const Job& job, const char* workbook) {
  return job.run.root_directory / "analysis_files" / workbook;
}

std::filesystem::path tax_test_results_path(const Job& job, const std::string& name) {
  return job.run.root_directory / "analysis_files" / "anals" / name;
}

std::string cell_name(int row, int column) {
  std::string letters;
  // Columns have no digit for zero, so 1 is taken off before each division by 26. Column 28 gives
  // 'B' (27 % 26 = 1), then c = 27 / 26 = 1 gives 'A' in front: "AB". Without it, column 26 would
  // not come out as "Z".
  for (int c = column; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

namespace {

// Both ends are included and count from 1, hence the k - 1. `last` is not checked against the
// span, so a vector passed to tax_total needs at least 20 outputs.
double output_sum(std::span<const double> outputs, int first, int last) {
  double sum = 0.0;
  for (int k = first; k <= last; ++k) sum += outputs[static_cast<std::size_t>(k - 1)];
  return sum;
}

std::string where(const CellPlace& cell) {
  return "cell " + cell_name(cell.row, cell.column) + " of sheet \"" + kTaxTestSheet + "\" of " +
         cell.workbook->string();
}

}  // namespace

// The per-range vectors of `call` run in parallel: each needs an entry for every sheet name, since
// they are indexed without a check of their lengths.
void exchange_with_workbook_library(const RangeCall& call) {
  const std::size_t n = call.sheet_names.size();
  std::vector<WorkbookRange> ranges(n);
  for (std::size_t k = 0; k < n; ++k)
    ranges[k] = {call.sheet_names[k], call.first_rows[k], call.first_columns[k], call.row_counts[k],
                 call.column_counts[k]};
  Array3<double> data(call.data_rows, call.data_columns, static_cast<std::int64_t>(n));
  // Checked before either copy, because both trust the two sizes to agree; a longer span would
  // otherwise run past the end of `data`.
  if (call.data.size() != static_cast<std::size_t>(data.size()))
    internal_error("workbook range exchange with a data array of the wrong size");
  const bool reading = call.mode == RangeCall::Mode::kRead;
  // Cells go in only when writing and come back only when reading, so a writing call leaves the
  // caller's span as it was.
  if (!reading) std::copy(call.data.begin(), call.data.end(), data.storage().begin());
  exchange_workbook_ranges(call.workbook, call.save_as,
                           reading ? WorkbookExchange::kRead : WorkbookExchange::kFillTemplate,
                           ranges, data);
  if (reading) std::copy(data.storage().begin(), data.storage().end(), call.data.begin());
}

double net_income_output(std::span<const double> outputs) { return outputs[0]; }
double non_discretionary_costs(std::span<const double> outputs) {
  return output_sum(outputs, 2, 4);
}
double benefit_total(std::span<const double> outputs) { return output_sum(outputs, 5, 11); }
double tax_total(std::span<const double> outputs) { return output_sum(outputs, 12, 20); }

std::int32_t whole_number_cell(double value, const char* what, const CellPlace& cell) {
  constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
  // The range is tested before nint so that the rounded value fits. The bound is symmetric, so
  // -2147483648 is refused too, although 32 bits could hold it.
  if (!std::isfinite(value) || std::fabs(value) > kLargest)
    fatal_stop({format("%s: %s in %s is %g", cell.harness, what, where(cell).c_str(), value),
                "expected a whole number"});
  return nint(value);
}

void set_base_year_uprating(Vec1<double>& inputs) {
  for (int slot = 109; slot <= 114; ++slot) inputs(slot) = 1.0;
}

void set_health_slot(Vec1<double>& inputs, int base, double state, const char* adult,
                     const CellPlace& cell) {
  const std::string what = std::string("the health state of the ") + adult + " adult";
  const std::int32_t h = whole_number_cell(state, what.c_str(), cell);
  // Added in 64 bits because h may be as large as 2147483647, and adding a base of 86 to that
  // would overflow an int.
  const std::int64_t slot = static_cast<std::int64_t>(base) + h;
  if (slot < 1 || slot > inputs.size())
    fatal_stop({format("%s: %s in %s is %d", cell.harness, what.c_str(), where(cell).c_str(), h),
                format("expected a health state from 1 to 10, so that input slot %d + state "
                       "lies within the %lld tax inputs",
                       base, static_cast<long long>(inputs.size()))});
  // Sets one slot and clears none, so the adult's other health slots must already be 0 for the
  // probabilities to sum to 1. A state of 2.5 rounds to 3 and, with base 86, sets slot 89.
  inputs(slot) = 1.0;
}

void check_case_count_cell(double value, const char* what, int element, double lowest,
                           double highest, const CellPlace& cell) {
  // The calculator's own margin around the bounds.
  constexpr double kMargin = 0.0001;
  // Both comparisons are strict and a NaN fails them, so it falls through to the stop. For bounds
  // 1 to 2, a value of 2.00005 passes and 2.001 stops.
  if (value > lowest - kMargin && value < highest + kMargin) return;
  fatal_stop({format("%s: %s in %s is %g", cell.harness, what, where(cell).c_str(), value),
              format("expected a number from %g to %g (input element %d of the tax-benefit calculator)", lowest,
                     highest, element)});
}

// The upper bound is open because 10.5 would round to 11, while 0.5 is let in because it rounds to
// 1. A NaN fails both comparisons and stops. The element numbers in the message are the two health
// bases plus 1 and plus 10, written out, so they must change along with those constants.
void check_case_health_state(double state, int adult, const CellPlace& cell) {
  // The states that round (halves away from zero) to 1 to 10.
  if (state >= 0.5 && state < 10.5) return;
  fatal_stop({adult == 1 ? "problem with health states loaded into tax module for 1st adult"
                         : "problem with health states loaded into tax module for 2nd adult",
              format("%s: the health state of the %s adult in %s is %g", cell.harness,
                     adult == 1 ? "first" : "second", where(cell).c_str(), state),
              format("expected a health state from 1 to 10, whose probability (input elements %d to %d) is then 1",
                     adult == 1 ? 87 : 97, adult == 1 ? 96 : 106)});
}

// `results` may have spare rows beyond row_count, which are not written, but it must have at least
// row_count of them.
void write_tax_test_csv(const Array2<double>& results, std::int32_t row_count,
                        const std::filesystem::path& path) {
  CsvBuffer buffer;
  buffer.row_count = row_count;
  buffer.column_count = static_cast<std::int32_t>(results.extent(2));
  buffer.values.resize(buffer.row_count, buffer.column_count);
  for (std::int32_t col = 1; col <= buffer.column_count; ++col)
    for (std::int32_t row = 1; row <= row_count; ++row) buffer.values(row, col) = results(row, col);
  write_table_csv(buffer, path.string(), 3);
}

void write_results_range(const RangeExchange& exchange, const std::filesystem::path& workbook,
                         const std::filesystem::path& save_as, int first_row, int first_column,
                         const Array2<double>& results, int rows) {
  const int columns = static_cast<int>(results.extent(2));
  // rows x columns x 1, first index fastest, as the exchange lays out its data.
  std::vector<double> data(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  // Goes down each column in turn: with 3 rows, row 2 of column 2 lands at index 1 + 3 * 1 = 4.
  for (int col = 1; col <= columns; ++col)
    for (int row = 1; row <= rows; ++row)
      data[static_cast<std::size_t>((row - 1) + rows * (col - 1))] = results(row, col);
  RangeCall call = single_range_call(workbook, RangeCall::Mode::kFillTemplate, first_row,
                                     first_column, rows, columns, data);
  // Set here because single_range_call leaves save_as empty, as a reading call needs. `call.data`
  // views the local vector, so an exchange that keeps the call must copy the cells before it
  // returns, as MemoryWorkbooks does into `written`.
  call.save_as = save_as;
  exchange(call);
}

// The call only views `data`: the caller keeps the storage alive until the exchange is done and
// sizes it to rows * columns, or the exchange stops.
RangeCall single_range_call(const std::filesystem::path& workbook, RangeCall::Mode mode,
                            int first_row, int first_column, int rows, int columns,
                            std::span<double> data) {
  RangeCall call;
  call.workbook = workbook;
  call.mode = mode;
  call.sheet_names = {kTaxTestSheet};
  call.first_rows = {first_row};
  call.first_columns = {first_column};
  call.row_counts = {rows};
  call.column_counts = {columns};
  call.data_rows = rows;
  call.data_columns = columns;
  call.data = data;
  return call;
}
