/*
 * Runs one case through the tax calculator for a table of amount pairs and writes the resulting
 * incomes, benefits and taxes. The sheet is read and checked first, then evaluated, and the
 * results go to a CSV file or a workbook copy. The evaluation fills one input vector from the case
 * and changes only the four amount slots from pair to pair. The reader and the evaluation apply
 * the same end-of-table rule, so a change to one needs the same change in the other.
 */
#include "experiments/tax_test1.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/fatal.h"
#include "core/text.h"
#include "decisions/budget/tax_input_builder.h"
#include "experiments/tax_tests.h"

namespace {

constexpr const char* kHarness = "tax test 1";
// Has to lie above 99, because the later steps take a W above 99 as still open.
constexpr double kNoPensionableAgeYet = 999.0;
// An amount pair summing to less than this, after the first, ends the table.
constexpr double kTableEnd = 1e-5;

constexpr int kRangeCount = 3;

}  // namespace

TaxTest1Sheet::TaxTest1Sheet()
    : case_row(kTaxTest1CaseColumns),
      detail_row(kTaxTest1DetailColumns),
      amounts(kTaxTest1AmountRows, 2) {}

double tax_test1_pensionable_age(const OptionRecord& policy, std::int32_t birth_year) {
  // Whole numbers of the timetable, halves away from zero; kept as reals so
  // that no element, however large, is converted out of the integer range.
  auto N = [&](int k) { return std::round(policy(k)); };
  const double b = birth_year;
  // Born 1950 with the pair (2010, 65): 2010 - 1950 = 60 is below 65, so W becomes 999 and the
  // next pair is tried. With (2020, 66) the difference 70 reaches 66, and W stays 66 through the
  // remaining tests.
  double W = policy(77);
  if (N(76) - b < N(77)) W = kNoPensionableAgeYet;
  if (N(74) - b >= N(75) && W > 99) W = policy(75);
  if (N(72) - b >= N(73) && W > 99) W = policy(73);
  // The last three pairs hold when the case reaches the age in the year before.
  if (N(79) - b - 1 >= N(70) && W > 99) W = policy(70);
  if (N(81) - b - 1 >= N(80) && W > 99) W = policy(80);
  if (N(83) - b - 1 >= N(82) && W > 99) W = policy(82);
  if (W > 99) W = policy(84);
  return W;
}

void fill_tax_test1_inputs(const TaxTest1Sheet& sheet, double pensionable_age,
                           const std::filesystem::path& workbook, Vec1<double>& inputs) {
  auto c = [&](int k) { return sheet.case_row(k); };
  auto d = [&](int k) { return sheet.detail_row(k); };
  // Clearing first makes the result independent of what the caller's vector held.
  inputs.fill(0.0);
  // The sheet holds a percentage: 4 becomes 0.04, and an amount of 1000 in column 6 then gives
  // 1000 x 0.04 / 52, about 0.77, in slot 7.
  const double return_rate = c(8) / 100.0;
  double details = 0.0;
  for (int k = 1; k <= kTaxTest1DetailColumns; ++k) details += d(k);

  inputs(1) = c(4);
  inputs(2) = c(5);
  inputs(5) = c(6);
  inputs(7) = c(6) * return_rate / 52.0;
  inputs(9) = return_rate;
  inputs(10) = 1.0;
  inputs(18) = 1.0;
  inputs(19) = c(3);
  inputs(20) = details;
  inputs(22) = 2.0;
  inputs(24) = pensionable_age;
  inputs(30) = c(7);
  inputs(31) = c(7) * return_rate / 52.0;
  inputs(32) = c(9);
  inputs(33) = c(10);
  inputs(34) = 1.0;
  inputs(36) = 1.0;
  inputs(37) = 0.0;
  // Columns 11 to 13 go into slots 40 down to 38, in reverse order.
  inputs(38) = c(13);
  inputs(39) = c(12);
  inputs(40) = c(11);
  for (int k = 1; k <= 20; ++k) inputs(40 + k) = d(k);
  inputs(61) = d(21);
  inputs(83) = c(14);
  inputs(84) = c(15);
  // Slot 86 is preset and then overwritten by a first-adult state of 0.
  inputs(86) = -999.0;
  // A health state selects a slot by its distance from the adult's base, so these calls follow the
  // preset of slot 86 and can overwrite slots filled above.
  set_health_slot(inputs, kFirstAdultHealthBase, c(16), "first",
                  {kHarness, &workbook, kTaxTest1CaseRow, 16});
  set_health_slot(inputs, kSecondAdultHealthBase, c(17), "second",
                  {kHarness, &workbook, kTaxTest1CaseRow, 17});
  set_base_year_uprating(inputs);
  inputs(117) = inputs(118) = inputs(119) = 0.0;
}

namespace {

// Hands each cell to the shared checks with its input slot, its permitted range and its place on
// the sheet. Detail column k belongs to slot 40 + k, so column 21 is slot 61.
void check_tax_test1_cells(const TaxTest1Sheet& sheet, const std::filesystem::path& workbook) {
  auto at = [&](int row, int column) { return CellPlace{kHarness, &workbook, row, column}; };
  const int row = kTaxTest1CaseRow;
  check_case_count_cell(sheet.case_row(3), "the number of adults", 19, 1.0, 2.0, at(row, 3));
  check_case_count_cell(sheet.case_row(9), "the probability of home ownership", 32, 0.0, 1.0, at(row, 9));
  check_case_count_cell(sheet.case_row(10), "the probability of a mortgage", 33, 0.0, 1.0, at(row, 10));
  for (int k = 1; k <= kTaxTest1DetailColumns; ++k)
    check_case_count_cell(sheet.detail_row(k), "a number of children", k <= 20 ? 40 + k : 61, 0.0, 100.0,
                          at(kTaxTest1DetailRow, k));
  check_case_health_state(sheet.case_row(16), 1, at(row, 16));
  check_case_health_state(sheet.case_row(17), 2, at(row, 17));
}

}  // namespace

std::int32_t tax_test1_further_outputs(const Job& job) {
  const OptionRecord& policy = job.options.PolicyParameters;
  // Rounded so that real-valued options give a whole count. The range test below is negated, so a
  // NaN difference is refused as well.
  const double difference = std::round(policy(13) - policy(12));
  // An output count below 20 is taken as 20, so held is never negative. With a count of 22,
  // element 13 at 22 and element 12 at 20, the difference 2 equals held and passes; element 12 at
  // 19 gives 3 and stops.
  const int held = std::max(job.settings.tax_output_count, 20) - 20;
  if (!(difference >= 0.0 && difference <= held))
    fatal_stop({format("%s: PolicyParameters element 13 (%g) minus element 12 (%g) asks for %g "
                       "tax outputs beyond the standard 20",
                       kHarness, policy(13), policy(12), difference),
                format("expected 0 to %d further outputs, as many as the tax output count "
                       "(PolicyParameters element 13) holds beyond 20",
                       held),
                held > 0 ? format("set element 12 (job_table.csv column 26, row 13) to %g, as "
                                  "element 13, for none, or to 20 for the %d beyond the standard 20",
                                  policy(13), held)
                         : format("set element 12 (job_table.csv column 26, row 13) to %g, as "
                                  "element 13, for none",
                                  policy(13))});
  return static_cast<std::int32_t>(difference);
}

TaxTestResults evaluate_tax_test1(const Job& job, const TaxTest1Sheet& sheet,
                                  const std::filesystem::path& workbook, TaxVarsRoutine* routine) {
  const JobOptions& o = job.options;
  const std::int32_t NT = tax_test1_further_outputs(job);
  const std::int32_t C = 4 + NT;
  const std::int32_t a =
      whole_number_cell(sheet.case_row(1), "the age", {kHarness, &workbook, kTaxTest1CaseRow, 1});
  const std::int32_t y =
      whole_number_cell(sheet.case_row(2), "the year", {kHarness, &workbook, kTaxTest1CaseRow, 2});
  const double W = tax_test1_pensionable_age(o.PolicyParameters, y - a);
  // The age is compared with the rounded pensionable age: at 40, a W of 40.4 makes a pensioner and
  // 40.5, rounded to 41, does not.
  const bool pensioner = a >= std::round(W);

  Vec1<double> inputs(std::max(job.run.tax_input_count, kTaxInputCount));
  fill_tax_test1_inputs(sheet, W, workbook, inputs);
  check_tax_test1_cells(sheet, workbook);
  const int output_count = job.settings.tax_output_count;
  // At least 20 + NT long, so that the last further output read below exists whatever the output
  // count.
  std::vector<double> outputs(static_cast<std::size_t>(std::max(output_count, 20 + NT)), 0.0);

  TaxTestResults results;
  results.rows.resize(kTaxTest1AmountRows, C);
  results.rows.fill(std::numeric_limits<double>::quiet_NaN());
  for (int l = 1; l <= kTaxTest1AmountRows; ++l) {
    const double x1 = sheet.amounts(l, 1), x2 = sheet.amounts(l, 2);
    // The first pair runs even when blank. Negative amounts count in the sum, so -3 and 3 end the
    // table.
    if (l > 1 && x1 + x2 < kTableEnd) break;
    // The vector is reused from pair to pair, so all four slots are written on each pass, the
    // unused two with 0.
    inputs(3) = pensioner ? 0.0 : x1;
    inputs(4) = pensioner ? 0.0 : x2;
    inputs(15) = pensioner ? x1 : 0.0;
    inputs(16) = pensioner ? x2 : 0.0;
    TAX_WRP(a, y, job.run.tax_input_count, inputs.data(), o.PolicyParameters.length(),
            o.PolicyParameters.data(), job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
            outputs.data(), output_count, routine);
    const std::span<const double> out(outputs);
    results.rows(l, 1) = net_income_output(out);
    results.rows(l, 2) = net_income_output(out) - non_discretionary_costs(out);
    results.rows(l, 3) = benefit_total(out);
    results.rows(l, 4) = tax_total(out);
    // The vector counts from 0: k = 1 reads outputs[20], the 21st output.
    for (int k = 1; k <= NT; ++k)
      results.rows(l, 4 + k) = outputs[static_cast<std::size_t>(19 + k)];
    results.row_count = l;
  }
  return results;
}

TaxTest1Sheet read_tax_test1_sheet(const std::filesystem::path& workbook,
                                   const RangeExchange& exchange) {
  constexpr int D_r = kTaxTest1AmountRows, D_c = kTaxTest1DetailColumns;
  // One block of three planes of 5000 x 21, one per range; each range uses only the top left
  // corner of its plane.
  std::vector<double> data(static_cast<std::size_t>(D_r) * D_c * kRangeCount, 0.0);
  RangeCall call;
  call.workbook = workbook;
  call.mode = RangeCall::Mode::kRead;
  call.sheet_names.assign(kRangeCount, kTaxTestSheet);
  call.first_rows = {kTaxTest1CaseRow, kTaxTest1DetailRow, kTaxTest1AmountRow};
  call.first_columns = {1, 1, 1};
  call.row_counts = {1, 1, kTaxTest1AmountRows};
  // The amount rows are read with their first result column: a third amount
  // typed there would otherwise be overwritten by a result, unread.
  call.column_counts = {kTaxTest1CaseColumns, kTaxTest1DetailColumns, kTaxTest1ResultColumn};
  call.data_rows = D_r;
  call.data_columns = D_c;
  call.data = data;
  exchange(call);

  auto cell = [&](int i, int j, int k) {
    // Stored column by column within a plane, with indices from 1: cell(2, 1, 1) is element 1,
    // cell(1, 2, 1) element 5000 and cell(1, 1, 2) element 105000.
    return data[static_cast<std::size_t>((i - 1) + D_r * ((j - 1) + D_c * (k - 1)))];
  };
  TaxTest1Sheet sheet;
  for (int j = 1; j <= kTaxTest1CaseColumns; ++j) sheet.case_row(j) = cell(1, j, 1);
  for (int j = 1; j <= kTaxTest1DetailColumns; ++j) sheet.detail_row(j) = cell(1, j, 2);
  for (int l = 1; l <= kTaxTest1AmountRows; ++l) {
    sheet.amounts(l, 1) = cell(l, 1, 3);
    sheet.amounts(l, 2) = cell(l, 2, 3);
    // Leaving before the check below means that column 3 of the ending row is not examined; later
    // rows keep the zeros of a new sheet.
    if (l > 1 && sheet.amounts(l, 1) + sheet.amounts(l, 2) < kTableEnd) break;
    const double beyond = cell(l, kTaxTest1ResultColumn, 3);
    if (beyond != 0.0)
      fatal_stop({format("%s: row %d of sheet \"%s\" of %s holds %g in column %d, where the "
                         "results are written",
                         kHarness, kTaxTest1AmountRow + l - 1, kTaxTestSheet,
                         workbook.string().c_str(), beyond, kTaxTest1ResultColumn),
                  "expected two amounts in an amount row (columns 1 and 2) and nothing beyond "
                  "them"});
  }
  return sheet;
}

void run_tax_test1(Job& job, const RangeExchange& exchange, TaxVarsRoutine* routine) {
  // Set before the evaluation, which hands the policy parameters to the calculator; the job keeps
  // the value afterwards.
  job.options.PolicyParameters(11) = 1.0;
  const std::filesystem::path workbook = tax_test_workbook_path(job, kTaxTest1Workbook);
  const TaxTest1Sheet sheet = read_tax_test1_sheet(workbook, exchange);
  const TaxTestResults results = evaluate_tax_test1(job, sheet, workbook, routine);
  const std::int32_t R = results.row_count;

  if (job.options.AnalysisOptions(33) >= 0.5) {
    write_tax_test_csv(results.rows, R, tax_test_results_path(job, "tax_test1.csv"));
    return;
  }
  write_results_range(exchange, workbook, tax_test_results_path(job, kTaxTest1Workbook),
                      kTaxTest1AmountRow, kTaxTest1ResultColumn, results.rows, R);
}
