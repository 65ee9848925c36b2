/*
 * Sizes and fills the parameter tables of a job. For each of the seven workbooks, the sheet bounds
 * are read first, the tables are sized from those bounds and from option values, and the loader
 * then fills them; the migration tables take their sizes from the options alone. Every size passes
 * through create_table, so unreasonable bounds end in a fatal stop. load_parameter_workbooks loads
 * migration, reads the workbooks into one WorkbookTables, checks the demographic rates and passes
 * the tables to COHORT_ALLOCATE.
 */
#include "jobs/load_parameter_workbooks.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/fatal.h"
#include "core/nint.h"
#include "jobs/comms_interface.h"
#include "jobs/demographic_rate_check.h"
#include "parameters/cohort_allocate.h"

namespace {

// Largest table the loader creates: far above any real workbook, low enough
// that bounds gone wrong in a sheet stop with a message instead of exhausting
// memory.
constexpr long long kLargestTable = 100'000'000;

// Creates `table` with the given extents (negative ones count as 0), or stops
// naming the table when the extents are beyond reason or memory runs out.
template <typename T, std::size_t Rank, typename... Extents>
void create_table(ArrayN<T, Rank>& table, const std::string& name, Extents... extents) {
  // The product is kept as a double because multiplying bad extents as integers could overflow and
  // slip under the limit. One extent of 0 or less makes the table empty, so it is never too large:
  // 200000 x 1000 stops, 200000 x 1000 x 0 does not.
  bool empty = false;
  double total = 1.0;
  for (long long e : {static_cast<long long>(extents)...}) {
    if (e <= 0) empty = true;
    else total *= static_cast<double>(e);
  }
  const bool too_large = !empty && total > static_cast<double>(kLargestTable);
  // Built before the resize because both messages use it; negative extents show as 0, so 5 and -3
  // read "5 x 0".
  std::string shape;
  for (long long e : {static_cast<long long>(extents)...})
    shape += (shape.empty() ? "" : " x ") + std::to_string(std::max(e, 0LL));
  if (too_large)
    fatal_stop({"unable to create the table " + name + " of " + shape + " values:",
                "the bounds read from its workbook are beyond any table the model holds"});
  try {
    table.resize(extents...);
  } catch (const std::bad_alloc&) {
    fatal_stop({"unable to create the table " + name + " of " + shape + " values:",
                "not enough memory"});
  }
}

// Bounds of a block over tables first..last: least first row, greatest last
// row, least first column, greatest last column.
void set_block_bounds(WorkbookTableBlock& block, const TableBounds& b, int first, int last) {
  // Starting from the opposite extremes lets the first table replace all four values. If first
  // exceeds last, the bounds stay inverted and create_block gets negative extents, which give an
  // empty table.
  block.row_lo = block.column_lo = std::numeric_limits<int>::max();
  block.row_hi = block.column_hi = std::numeric_limits<int>::min();
  for (int t = first; t <= last; ++t) {
    block.row_lo = std::min(block.row_lo, b.first_row(t));
    block.row_hi = std::max(block.row_hi, b.last_row(t));
    block.column_lo = std::min(block.column_lo, b.first_column(t));
    block.column_hi = std::max(block.column_hi, b.last_column(t));
  }
  // Table t of the workbook lies in plane t - first + 1 of the block: with tables 12 to 29 there
  // are 18 planes, and table 18 is plane 7.
  block.table_count = last - first + 1;
}

// A block of tables first..last, `extra` columns wider than its tables span.
void create_block(WorkbookTableBlock& block, const TableBounds& b, int first, int last, int extra,
                  const std::string& name) {
  set_block_bounds(block, b, first, last);
  // Widened before subtracting, since wrong bounds could overflow an int. Rows 1 to 60 and columns
  // 1 to 12 with extra = 2 give 60 x 14 values per table.
  const long long rows = static_cast<long long>(block.row_hi) - block.row_lo + 1;
  const long long columns = static_cast<long long>(block.column_hi) - block.column_lo + 1 + extra;
  create_table(block.values, name, rows, columns, block.table_count);
}

// Length of an inclusive range; a range that ends before it starts gives 0 or less, which
// create_table takes as empty.
long long span(int first, int last) { return static_cast<long long>(last) - first + 1; }

void load_demographic(Job& job, DemographicWorkbookTables& t) {
  t.bounds = TableBounds(42);
  load_workbook_bounds(job, ParameterWorkbook::kDemographic, t.bounds);
  // The two extra columns hold the leading values, so year y sits in column y - column_lo + 3.
  create_block(t.DB, t.bounds, 1, 42, 2, "DB (demographic tables)");
  load_demographic_tables(job, t);
}

void load_financial(Job& job, FinancialWorkbookTables& t) {
  JobSettings& s = job.settings;
  t.bounds = TableBounds(29);
  // Must come before FD is created, as K is its row count.
  load_financial_bounds(job, t.bounds, t.K);
  // Both settings are extents of pension_contribution_data, so they are set before it is created.
  s.contribution_data_width = 8;
  s.contribution_data_year_count = nint(job.options.SimulationFrameOptions(49));
  const TableBounds& b = t.bounds;
  create_block(t.FY, b, 12, 29, 2, "FY (financial tables 12 to 29)");
  WorkbookTableBlock series;  // only its column bounds: the years of tables 1-9
  // FA has one row per year from the earliest first year to the latest last year of the nine
  // tables. A table that starts later leaves its earlier rows at 0.
  set_block_bounds(series, b, 1, 9);
  t.FA_first_year = series.column_lo;
  t.FA_last_year = series.column_hi;
  create_table(t.FA, "FA (financial tables 1 to 9)", span(t.FA_first_year, t.FA_last_year), 9);
  t.C10 = b.first_column(10);
  t.D10 = b.last_column(10);
  create_table(t.FB, "FB (financial table 10)", span(t.C10, t.D10), 16);
  t.C11 = b.first_column(11);
  t.D11 = b.last_column(11);
  // Two leading rows precede the years, so years 2 to 5 need 6 rows.
  create_table(t.FC, "FC (financial table 11)", span(t.C11, t.D11) + 2, 7);
  create_table(job.pension_contribution_data, "pension_contribution_data", 99,
               s.contribution_data_width, s.contribution_data_year_count);
  // Column 1 of FD holds the year, hence one column more than the E series.
  t.E = nint(job.options.ExpectationOptions(52));
  create_table(t.FD, "FD (financial yearly series)", t.K, t.E + 1);
  load_financial_tables(job, t);
}

// Shared by the workbooks that need just one block; count is both the number of tables and the
// last table number.
void load_profile(Job& job, ParameterWorkbook workbook, int count, const std::string& name,
                  ProfileWorkbookTables& t) {
  t.bounds = TableBounds(count);
  load_workbook_bounds(job, workbook, t.bounds);
  create_block(t.block, t.bounds, 1, count, 2, name);
  load_profile_tables(job, workbook, t);
}

void load_non_graduate(Job& job, NonGraduateWorkbookTables& t) {
  JobSettings& s = job.settings;
  t.bounds = TableBounds(10);
  load_workbook_bounds(job, ParameterWorkbook::kNonGraduate, t.bounds);
  const TableBounds& b = t.bounds;
  // The column labels of tables 1 and 2 are kept in the job settings, so they outlast the workbook
  // tables. N2 has a fixed 12 columns, read by position, whatever the labels are.
  s.ng1_first_column = b.first_column(1);
  s.ng1_last_column = b.last_column(1);
  s.ng2_first_column = b.first_column(2);
  s.ng2_last_column = b.last_column(2);
  create_block(t.N3, b, 3, 10, 0, "N3 (non-graduate tables 3 to 10)");
  t.A2 = b.first_row(2);
  t.B2 = b.last_row(2);
  create_table(t.N2, "N2 (non-graduate table 2)", span(t.A2, t.B2), 12);
  load_non_graduate_tables(job, t);
}

void load_health(Job& job, HealthWorkbookTables& t) {
  JobSettings& s = job.settings;
  // The state count comes from the options, not the sheets, and must be set before the tables
  // sized by it. With h = 3 there are 9 pairs, 27 columns in H1 and two planes of 27 in H2.
  const int h = s.health_state_count = nint(job.options.HealthOptions(1));
  create_table(job.health_pair_table, "health_pair_table", static_cast<long long>(h) * h, 2);
  t.bounds = TableBounds(11);
  load_workbook_bounds(job, ParameterWorkbook::kHealth, t.bounds);
  const TableBounds& b = t.bounds;
  s.hl2_first_column = b.first_column(2);
  s.hl2_last_column = b.last_column(2);
  s.hl3_first_column = b.first_column(3);
  s.hl3_last_column = b.last_column(3);
  t.A1 = b.first_row(1);
  t.B1 = b.last_row(1);
  t.A2 = b.first_row(2);
  t.B2 = b.last_row(2);
  t.A3 = b.first_row(3);
  t.B3 = b.last_row(3);
  create_table(t.H1, "H1 (health table 1)", span(t.A1, t.B1), 9LL * h);
  create_table(t.H2, "H2 (health table 2)", span(t.A2, t.B2), 3LL * h * h, 2);
  create_table(t.H3, "H3 (health table 3)", span(t.A3, t.B3), 12);
  create_block(t.H4, b, 4, 11, 0, "H4 (health tables 4 to 11)");
  load_health_tables(job, t);
}

}  // namespace

void load_migration(Job& job) {
  OptionRecord& eo = job.options.EconomyOptions;
  JobSettings& s = job.settings;
  // The product replaces the option itself, so a second call on the same record would multiply by
  // element 66 again. With 10 and 1.5 it becomes 15, giving 16 years.
  eo(67) = eo(67) * eo(66);
  s.migration_year_count = nint(eo(67)) + 1;
  s.region_count = nint(eo(64));
  const int R = s.region_count, Y = s.migration_year_count;
  const int Na = nint(eo(69) - eo(68) + 1), Nb = nint(eo(71) - eo(70) + 1);
  MigrationTables& m = job.migration;
  create_table(m.M1, "M1 (region transitions)", 13, R, R);
  create_table(m.M2, "M2 (region weights)", 13, R);
  create_table(m.M3, "M3 (immigrant income shares)", 5, 5, Y);
  create_table(m.M4, "M4 (emigrant origin shares)", Nb, Y);
  create_table(m.M5, "M5 (immigrant counts)", 6, Na, R, Y);
  create_table(m.M6, "M6 (emigrant counts)", 6, Na, R);
  // Clamped to match create_table, which counts negative extents as 0.
  load_migration_tables(job, std::max(R, 0), std::max(Na, 0), std::max(Nb, 0), std::max(Y, 0));
}

// Also sets job settings and fills the two job-owned tables, but leaves migration alone, so it can
// be repeated without scaling element 67 again.
WorkbookTables read_parameter_workbooks(Job& job) {
  WorkbookTables tables;
  load_demographic(job, tables.demographic);
  load_financial(job, tables.financial);
  load_profile(job, ParameterWorkbook::kSelfEmployment, 7, "SB (self-employment tables)",
               tables.self_employment);
  load_profile(job, ParameterWorkbook::kEmployee, 12, "EB (employee wage tables)", tables.employee);
  load_profile(job, ParameterWorkbook::kPublicEmployee, 18, "PB (public-employee tables)",
               tables.public_employee);
  load_non_graduate(job, tables.non_graduate);
  load_health(job, tables.health);
  return tables;
}

void load_parameter_workbooks(Job& job) {
  load_migration(job);
  {
    const WorkbookTables tables = read_parameter_workbooks(job);
    // Runs before the derivation, which works from the same rates.
    check_demographic_rates(tables.demographic);
    COHORT_ALLOCATE(job, tables);
  }  // the workbook tables go here; the derivation keeps nothing of them
}
