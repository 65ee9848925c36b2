/*
 * Takes a batch of cases from a workbook through the tax-benefit calculator and stores four totals
 * for each. run_tax_test2 reads the header first, because the count in it fixes how many rows of
 * the case table to read, and passes both to evaluate_tax_test2, which uses the workbook path only
 * to name cells in messages. The cases share one input vector, one output vector and a running
 * year in sheet order, so a case can depend on those above it. A refused value stops the run
 * before results are written.
 */
#include "experiments/tax_test2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/fatal.h"
#include "core/text.h"
#include "decisions/budget/tax_input_builder.h"
#include "experiments/tax_tests.h"
#include "numerics/age_year_pension_ages.h"

namespace {

constexpr const char* kHarness = "tax test 2";
constexpr int kHeaderRow = 2;
constexpr int kHeaderColumn = 3;

// Both thresholds are inclusive: 1.5 adults with element 18 at 0.5 already selects table 2, while
// 1.4 adults or an element of 0.4 selects table 1. The range checks and the lookup all choose
// their table here, so they agree on its extents.
const Array2<double>& residual_table(const Job& job, double adults) {
  const bool couples = adults >= 1.5 && job.options.ModelOptions(18) >= 0.5;
  return job.derived.TaxResidualProfiles(couples ? 2 : 1);
}

// Derives the accepted ranges from the table itself: with a first age of 20 and 81 periods the
// message says 20 to 100, and with 201 years from 1900 it says 1900 to 2100. The case index starts
// at 1, so case 2 is reported as row 8.
[[noreturn]] void outside_residuals(const Job& job, const Array2<double>& table,
                                    const std::filesystem::path& workbook, int case_index,
                                    const std::string& what) {
  const int first_age = static_cast<int>(std::lround(job.options.ModelOptions(6)));
  const int first_year = job.derived.first_series_year;
  fatal_stop({format("%s: case %d (row %d of sheet \"%s\" of %s) has %s", kHarness, case_index,
                     kTaxTest2CaseRow + case_index - 1, kTaxTestSheet, workbook.string().c_str(),
                     what.c_str()),
              format("expected an age from %d to %d and a year from %d to %d, the ages and "
                     "years of the tax residual profiles",
                     first_age, first_age + static_cast<int>(table.extent(1)) - 1, first_year,
                     first_year + static_cast<int>(table.extent(2)) - 1)});
}

void check_period(const Job& job, std::int32_t period, double adults,
                  const std::filesystem::path& workbook, int case_index) {
  const Array2<double>& table = residual_table(job, adults);
  // Period 1 is the first age of the life course. With 81 periods starting at age 20, age 19 gives
  // period 0 and is refused, and age 100 gives period 81, the last one accepted.
  if (period < 1 || period > table.extent(1))
    outside_residuals(job, table, workbook, case_index,
                      format("an age of period %d of the life course", period));
}

// Several cohorts spread their birth years between elements 11 and 10; equal
// years leave the cohort position of a case undefined.
void check_cohort_frame(const Job& job) {
  const OptionRecord& frame = job.options.SimulationFrameOptions;
  // Written as a negated inequality so that equal years stop the run. With a single cohort equal
  // years are accepted.
  if (job.settings.birth_cohort_count >= 2 && !(frame(10) != frame(11)))
    fatal_stop({format("%s: SimulationFrameOptions elements 10 and 11 (the highest and the "
                       "lowest birth year) are both %g while element 12 asks for %d cohorts",
                       kHarness, frame(10), job.settings.birth_cohort_count),
                "expected a highest birth year above the lowest when there are several cohorts"});
}

// Builds the calculator's input vector for case j, where c(k) is column k of its sheet row. Slots
// not assigned here or by the helpers stay at zero.
void fill_case_inputs(const Array2<double>& cases, int j, double v, std::int32_t pension_age,
                      double residual, const std::filesystem::path& workbook,
                      Vec1<double>& inputs) {
  auto c = [&](int k) { return cases(j, k); };
  const int sheet_row = kTaxTest2CaseRow + j - 1;
  // The vector is reused from case to case; without this reset the health slot set for the
  // previous case would remain beside the new one.
  inputs.fill(0.0);
  inputs(1) = c(4);
  inputs(2) = c(5);
  inputs(3) = c(10);
  inputs(4) = c(11);
  inputs(5) = c(14);
  inputs(6) = c(15);
  // Yearly return on the column amount, divided into weeks: 0.03 on 1000 gives 30 / 52, about
  // 0.58.
  inputs(7) = v * c(14) / 52.0;
  inputs(8) = v * c(15) / 52.0;
  inputs(9) = 1.0 + v;
  // Shares of the pair; an empty pair is shared equally between the adults.
  inputs(10) = c(14) + c(15) == 0.0 ? 1.0 / c(2) : c(14) / (c(14) + c(15));
  inputs(15) = c(12);
  inputs(16) = c(13);
  inputs(17) = c(12) + c(13) == 0.0 ? 1.0 / c(2) : c(12) / (c(12) + c(13));
  inputs(18) = 1.0;
  inputs(19) = c(2);
  inputs(20) = c(3);
  inputs(22) = 2.0;
  inputs(23) = residual;
  inputs(24) = pension_age;
  inputs(34) = 1.0;
  inputs(36) = 1.0;
  inputs(83) = c(4);
  inputs(84) = c(5);
  // The state picks the slot counted from the adult's base, so the cell position (column 6 or 7)
  // goes along for the message when a state does not fit.
  set_health_slot(inputs, kFirstAdultHealthBase, c(6), "first",
                  {kHarness, &workbook, sheet_row, 6});
  set_health_slot(inputs, kSecondAdultHealthBase, c(7), "second",
                  {kHarness, &workbook, sheet_row, 7});
  set_base_year_uprating(inputs);
  // Assigned after the uprating call, so these three slots are zero whatever that call writes.
  inputs(117) = inputs(118) = inputs(119) = 0.0;
}

void check_case_cells(const Array2<double>& cases, int j, const std::filesystem::path& workbook) {
  const int row = kTaxTest2CaseRow + j - 1;
  auto at = [&](int column) { return CellPlace{kHarness, &workbook, row, column}; };
  const std::string adults = format("the number of adults of case %d", j);
  const std::string children = format("the number of children of case %d", j);
  check_case_count_cell(cases(j, 2), adults.c_str(), 19, 1.0, 2.0, at(2));
  check_case_count_cell(cases(j, 3), children.c_str(), 20, 0.0, 100.0, at(3));
  check_case_health_state(cases(j, 6), 1, at(6));
  check_case_health_state(cases(j, 7), 2, at(7));
}

std::vector<double> read_ranges(const std::filesystem::path& workbook,
                                const RangeExchange& exchange, int first_row, int first_column,
                                int rows, int columns) {
  // The cast comes first so that the product is formed in std::size_t. Zero rows give an empty
  // buffer, and the exchange is still called.
  std::vector<double> data(static_cast<std::size_t>(rows) * columns, 0.0);
  exchange(single_range_call(workbook, RangeCall::Mode::kRead, first_row, first_column, rows,
                             columns, data));
  return data;
}

}  // namespace

std::int32_t tax_test2_case_count(const TaxTest2Header& header,
                                  const std::filesystem::path& workbook) {
  // The count sits one row below the year, in the same column.
  const CellPlace cell{kHarness, &workbook, kHeaderRow + 1, kHeaderColumn};
  const std::int32_t N = whole_number_cell(header.case_count, "the number of cases", cell);
  // The last row used is 7 + N - 1, so 99993 cases end exactly at row 99999.
  if (N > kTaxTest2MostCases)
    fatal_stop({"Not set up to write to reference beyond Excel row 99999",
                "Reduce number of rows of input and restart"});
  if (N < 0)
    fatal_stop({format("%s: the number of cases in cell %s of sheet \"%s\" of %s is %d", kHarness,
                       cell_name(cell.row, cell.column).c_str(), kTaxTestSheet,
                       workbook.string().c_str(), N),
                format("expected a number of cases from 0 to %d", kTaxTest2MostCases)});
  return N;
}

// The period is checked again here because this function can be called without evaluate_tax_test2.
double tax_test2_residual(const Job& job, std::int32_t period, std::int32_t year, double adults,
                          const std::filesystem::path& workbook, int case_index) {
  const Array2<double>& table = residual_table(job, adults);
  check_period(job, period, adults, workbook, case_index);
  // Year columns count from 1: with a first series year of 1900, 2020 is column 121. The
  // subtraction is done in 64 bits so that an extreme year cannot overflow before the range test.
  const std::int64_t column = static_cast<std::int64_t>(year) - job.derived.first_series_year + 1;
  if (column < 1 || column > table.extent(2))
    outside_residuals(job, table, workbook, case_index, format("the year %d", year));
  return table(period, column);
}

TaxTestResults evaluate_tax_test2(const Job& job, const TaxTest2Header& header,
                                  const Array2<double>& cases,
                                  const std::filesystem::path& workbook, TaxVarsRoutine* routine) {
  const JobOptions& o = job.options;
  const OptionRecord& frame = o.SimulationFrameOptions;
  const std::int32_t N = static_cast<std::int32_t>(cases.extent(1));
  // Declared outside the loop on purpose: derive_age_year_and_pension_ages may change it, and the
  // next case starts from the changed value.
  std::int32_t y =
      whole_number_cell(header.year, "the year", {kHarness, &workbook, kHeaderRow, kHeaderColumn});
  if (N > 0) check_cohort_frame(job);

  // At least kTaxInputCount long even when the job passes fewer inputs, because fill_case_inputs
  // writes fixed slots up to 119.
  Vec1<double> inputs(std::max(job.run.tax_input_count, kTaxInputCount));
  const int output_count = job.settings.tax_output_count;
  // Kept at 20 elements or more whatever the calculator is told to fill, since the totals taken
  // below read as far as element 20.
  std::vector<double> outputs(static_cast<std::size_t>(std::max(output_count, 20)), 0.0);

  TaxTestResults results;
  results.rows.resize(N, kTaxTest2ResultColumns);
  results.rows.fill(std::numeric_limits<double>::quiet_NaN());
  for (int j = 1; j <= N; ++j) {
    const double age = cases(j, 1), adults = cases(j, 2);
    // The age is rounded to a period: with a first age of 20, age 40.5 gives 21.5 and so period
    // 22, which is age 41.
    const std::int32_t p =
        whole_number_cell(age - o.ModelOptions(6) + 1.0, "an age that gives the period index",
                          {kHarness, &workbook, kTaxTest2CaseRow + j - 1, 1});
    // Must come before the derivation below, which takes p as a valid period.
    check_period(job, p, adults, workbook, j);
    const double b = y - age;
    // Position of the birth year on the scale from cohort 1 (lowest year) to the last cohort
    // (highest year). For years 1960 to 1992 and 5 cohorts, 1980 gives 20 / 32 * 4 + 1 = 3.5; the
    // position may lie between cohorts.
    const double q = (b - frame(11)) / (frame(10) - frame(11)) * (frame(12) - 1.0) + 1.0;
    std::int32_t a = 0, P = 0;
    AgeYearOptionalOutputs extra;
    extra.state_pension_age = &P;
    derive_age_year_and_pension_ages(job, p, q, a, y, extra);
    // Looked up with the year as derived for this case, not with the one in the header, so it has
    // to follow the derivation.
    const double residual = tax_test2_residual(job, p, y, adults, workbook, j);
    fill_case_inputs(cases, j, header.v, P, residual, workbook, inputs);
    // Runs before the calculator call, so a bad count or health state stops the run before the
    // filled vector is used.
    check_case_cells(cases, j, workbook);

    // Receives the derived age and year, which can differ from the sheet's age and the header's
    // year.
    TAX_WRP(a, y, job.run.tax_input_count, inputs.data(), o.PolicyParameters.length(),
            o.PolicyParameters.data(), job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
            outputs.data(), output_count, routine);
    const std::span<const double> out(outputs);
    results.rows(j, 1) = net_income_output(out);
    results.rows(j, 2) = benefit_total(out);
    results.rows(j, 3) = tax_total(out);
    results.rows(j, 4) = non_discretionary_costs(out);
    results.row_count = j;
  }
  return results;
}

void run_tax_test2(Job& job, const RangeExchange& exchange, TaxVarsRoutine* routine) {
  // Changes the caller's job and is not restored afterwards. evaluate_tax_test2 takes the job as
  // const, so direct callers have to set this element themselves.
  job.options.PolicyParameters(11) = 1.0;
  const std::filesystem::path workbook = tax_test_workbook_path(job, kTaxTest2Workbook);
  // Three rows of one column, which arrive in the order of the TaxTest2Header fields.
  const std::vector<double> head = read_ranges(workbook, exchange, kHeaderRow, kHeaderColumn, 3, 1);
  const TaxTest2Header header{head[0], head[1], head[2]};
  const std::int32_t N = tax_test2_case_count(header, workbook);

  const std::vector<double> table =
      read_ranges(workbook, exchange, kTaxTest2CaseRow, 1, N, kTaxTest2CaseColumns);
  Array2<double> cases(N, kTaxTest2CaseColumns);
  // Relies on the range buffer and the array storing their elements in the same order.
  std::copy(table.begin(), table.end(), cases.storage().begin());
  const TaxTestResults results = evaluate_tax_test2(job, header, cases, workbook, routine);

  // The csv branch returns early, so no copy of the workbook is written.
  if (job.options.AnalysisOptions(33) >= 0.5) {
    write_tax_test_csv(results.rows, N, tax_test_results_path(job, "tax_test2.csv"));
    return;
  }
  // The results range covers case columns 12 to 15, so it goes into a filled
  // copy: the source keeps its cases for the next run.
  write_results_range(exchange, workbook, tax_test_results_path(job, kTaxTest2Workbook),
                      kTaxTest2CaseRow, kTaxTest2ResultColumn, results.rows, N);
}
