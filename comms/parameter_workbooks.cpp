// The seven parameter workbooks. Each table is one sheet, "table<t>.csv"; its
// kind fixes which labels it carries and where its values go in the caller's
// block (docs/reference.md, "Parameter workbooks").

#include "comms/parameter_workbooks.h"

#include <vector>

#include "file_system.h"
#include "table_sheet.h"

namespace comms {
namespace {

// The *_kinds() lists give each table its kind by position, and two switches act on it: read_table
// picks the extra labels to ask for and which axis holds the years, fill_block picks the block
// column each value lands in. Both have a default branch, so a new kind that is added to only one
// of them still compiles and is treated as a plain table by the other.
enum class Kind {
  kAgeByYear,           // ages down, years across
  kAgeByYearLeads,      // and two leading columns "lead1", "lead2" (demographic)
  kAgeByYearFactor,     // and "before", "drift" ahead of the years (wage factors)
  kAgeByYearAgeOnly,    // and "age_only" ahead of the years (unemployment rates)
  kAgeByNumber,         // ages down, numbered columns
  kNumberByNumber,      // numbered rows and columns
  kYearSeries,          // years down, one "value" column
  kYearByNumber,        // years down, numbered columns
  kYearByNumberLeads,   // and two leading rows "lead1", "lead2"
};

// A parsed sheet with the four bounds that the INIT calls hand out. For the kinds with years down,
// read_table swaps the axes: C and D are then the sheet's rows and A and B its columns, so the
// years of a table that has them sit in C to D whichever way the sheet runs.
struct Table {
  TableSheet sheet;
  int A, B, C, D;  // first row, last row, first column, last column
};

// Runs before any sheet is opened, so that an absent workbook is reported as such and not as an
// absent first sheet.
std::filesystem::path workbook_folder(const Path& base, const char* workbook) {
  const auto dir = base / workbook;
  if (!folder_exists(dir))
    throw WorkbookError({"the parameter workbook \"" + std::string(workbook) + "\" is missing",
                         "expected the folder " + dir.string()});
  return dir;
}

// Parses the sheet from disk on each call; nothing is kept between an INIT call and the PARAM call
// that follows it. The labels named here are not part of the numbered bounds: they are reached
// later by position, through extra_column and extra_row.
Table read_table(const std::filesystem::path& dir, int t, Kind kind) {
  std::vector<std::string> columns, rows;
  switch (kind) {
    case Kind::kAgeByYearLeads: columns = {"lead1", "lead2"}; break;
    case Kind::kAgeByYearFactor: columns = {"before", "drift"}; break;
    case Kind::kAgeByYearAgeOnly: columns = {"age_only"}; break;
    case Kind::kYearSeries: columns = {"value"}; break;
    case Kind::kYearByNumberLeads: rows = {"lead1", "lead2"}; break;
    default: break;
  }
  TableSheet sheet(dir, "table" + std::to_string(t), columns, rows);
  // A year series has just its "value" column and is exempt. The other kinds take their column
  // bounds from the numbered labels, so without one there would be no first or last column to
  // report.
  if (kind != Kind::kYearSeries && sheet.numbered_columns() == 0)
    sheet.error("expected numbered columns (years or column numbers) after the header's first cell");
  switch (kind) {
    case Kind::kYearSeries:
      // A single column is recorded as A = B = 1. A series for the years 2000 to 2050 gives 1, 1,
      // 2000, 2050.
      return {sheet, 1, 1, sheet.first_row(), sheet.last_row()};
    case Kind::kYearByNumber:
    case Kind::kYearByNumberLeads:
      // The column numbers go to A and B and the years to C and D: sixteen columns for 2000 to
      // 2050 give 1, 16, 2000, 2050.
      return {sheet, sheet.first_column(), sheet.last_column(), sheet.first_row(), sheet.last_row()};
    default:
      return {sheet, sheet.first_row(), sheet.last_row(), sheet.first_column(), sheet.last_column()};
  }
}

// Must pass before init_tables, which writes one entry per table to each of the four arrays
// without checking their length. The count has to match exactly, while the arrays may be longer
// than the workbook needs.
void check_count(const char* workbook, int n, std::size_t tables, Bounds A, Bounds B, Bounds C,
                 Bounds D) {
  if (n != static_cast<int>(tables) || A.size() < tables || B.size() < tables ||
      C.size() < tables || D.size() < tables)
    throw WorkbookError({"the workbook \"" + std::string(workbook) + "\" has " +
                         std::to_string(tables) + " tables; the call asked for " + std::to_string(n)});
}

// Entry k describes sheet "table<k+1>", since the arrays count from 0 and the sheet names from 1.
// Each sheet is parsed in full but only its bounds are kept; the PARAM calls read the values.
void init_tables(const Path& base, const char* workbook, const std::vector<Kind>& kinds, Bounds A,
                 Bounds B, Bounds C, Bounds D) {
  const auto dir = workbook_folder(base, workbook);
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const Table table = read_table(dir, static_cast<int>(k) + 1, kinds[k]);
    A[k] = table.A;
    B[k] = table.B;
    C[k] = table.C;
    D[k] = table.D;
  }
}

// Reads table t again and checks it still has the bounds the INIT call gave.
Table reread(const std::filesystem::path& dir, int t, Kind kind, int A, int B, int C, int D) {
  // The caller sizes its blocks from the earlier bounds, so a sheet saved in between with one more
  // year would no longer match them. Only the bounds are compared: values edited within the same
  // bounds are taken as they now stand.
  Table table = read_table(dir, t, kind);
  if (table.A != A || table.B != B || table.C != C || table.D != D)
    table.sheet.error("the sheet changed while the job was loading: its bounds are no longer those read first");
  return table;
}

// Column-major view of a caller's array with 1-based indices.
class View {
 public:
  // The array must hold exactly the product of the extents: {3, 12, 2} asks for 72 values. A
  // mismatch comes from the caller's arguments and not from a cell, so the message names the block
  // and adds the support line instead of a place in a sheet.
  View(Block data, std::vector<long long> extents, const std::string& what) : data_(data), ext_(extents) {
    long long total = 1;
    // A range whose last label lies below its first has a zero or negative extent. Counting
    // negatives as 0 keeps two of them from multiplying into a positive size.
    for (long long e : ext_) total *= e < 0 ? 0 : e;
    if (static_cast<long long>(data.size()) != total)
      throw WorkbookError({"the " + what + " passed to the workbook library holds " +
                               std::to_string(data.size()) + " values; its bounds give " +
                               std::to_string(total),
                           kContactSupportLine});
  }
  // Expects one index per dimension, each counted from 1.
  bool contains(std::vector<long long> idx) const {
    for (std::size_t d = 0; d < ext_.size(); ++d)
      if (idx[d] < 1 || idx[d] > ext_[d]) return false;
    return true;
  }
  // Makes no range check of its own. Indices derived from sheet labels go through put, which
  // checks them first.
  double& operator()(std::vector<long long> idx) {
    long long off = 0;
    // Works from the last dimension to the first, so that the first index varies fastest. With
    // extents {3, 4, 2}, index {2, 3, 1} gives 0, then 0 * 4 + 2 = 2, then 2 * 3 + 1 = 7.
    for (std::size_t d = ext_.size(); d-- > 0;) off = off * ext_[d] + (idx[d] - 1);
    return data_[static_cast<std::size_t>(off)];
  }
  static constexpr const char* kContactSupportLine = "please contact TOVEK for support";

 private:
  Block data_;
  std::vector<long long> ext_;
};

// A label below the block's lower bound gives an index of 0 or less, and one above its upper bound
// an index past the extent. The check turns both into an error on the sheet, and relies on
// sheet.error not returning, as the write follows directly.
void put(View& view, const Table& table, std::vector<long long> idx, double value) {
  if (!view.contains(idx))
    table.sheet.error("the table does not fit the block made from its bounds");
  view(idx) = value;
}

// Places the tables `first_table` .. of one workbook in a block of `count`
// tables whose row and column bounds are given.
void fill_block(const std::filesystem::path& dir, const std::vector<Kind>& kinds, int first_table,
                Block block, int r_hi, int r_lo, int c_hi, int c_lo, int count, int extra,
                ConstBounds A, ConstBounds B, ConstBounds C, ConstBounds D, const std::string& what) {
  // The second dimension is the year span plus `extra` further columns. Ages 20 to 100 and years
  // 2000 to 2050 with extra = 2 give 81 by 53 values per table.
  View view(block, {r_hi - r_lo + 1, c_hi - c_lo + 1 + extra, count}, what);
  for (int k = 1; k <= count; ++k) {
    // The kinds are indexed by table number but A to D by place in the block, so the caller passes
    // bounds that already start at first_table. With first_table = 12 and k = 1 this reads sheet
    // "table12", kinds[11] and A[0].
    const int t = first_table + k - 1;
    const Kind kind = kinds[t - 1];
    const Table table = reread(dir, t, kind, A[k - 1], B[k - 1], C[k - 1], D[k - 1]);
    const TableSheet& s = table.sheet;
    if (kind == Kind::kAgeByNumber) s.require_columns(1, 2, "two by-age parameters");
    for (int age = table.A; age <= table.B; ++age) {
      // Rows are placed by age, not by position in the sheet: with r_lo = 20, a table that starts
      // at age 25 begins in row 6. Rows for ages the table lacks keep what the caller put there.
      const long long row = age - r_lo + 1;
      auto at_column = [&](long long column, double value) { put(view, table, {row, column, k}, value); };
      switch (kind) {
        // The leads always take block columns 1 and 2, even when the table starts later than c_lo,
        // and the years move up by two: with c_lo = 2000, year 2000 goes to column 3.
        case Kind::kAgeByYearLeads:
          at_column(1, s.extra_column(1, age));
          at_column(2, s.extra_column(2, age));
          for (int y = table.C; y <= table.D; ++y) at_column(y - c_lo + 3, s.at(age, y));
          break;
        // Here the two extra values sit directly before the table's own first year and not at the
        // block's edge. With c_lo = 2000 and a table from 2010, "before" goes to column 11,
        // "drift" to 12 and year 2010 to 13.
        case Kind::kAgeByYearFactor:
          at_column(table.C - c_lo + 1, s.extra_column(1, age));
          at_column(table.C - c_lo + 2, s.extra_column(2, age));
          for (int y = table.C; y <= table.D; ++y) at_column(y - c_lo + 3, s.at(age, y));
          break;
        // As for the factors, but with one value, so the years move up by one only: with c_lo =
        // 2000 and a table from 2010, "age_only" goes to column 11 and 2010 to 12. In a block with
        // two extra columns the last one is not written.
        case Kind::kAgeByYearAgeOnly:
          at_column(table.C - c_lo + 1, s.extra_column(1, age));
          for (int y = table.C; y <= table.D; ++y) at_column(y - c_lo + 2, s.at(age, y));
          break;
        // These columns are plain numbers, so no year offset applies: the two values go to block
        // columns 1 and 2, and the rest of the row is left alone.
        case Kind::kAgeByNumber:
          for (int j = 1; j <= 2; ++j) at_column(j, s.at(age, j));
          break;
        // Without leading columns the first year of the block is column 1. Where the block has two
        // extra columns, they stay unwritten at its right-hand end.
        default:
          for (int y = table.C; y <= table.D; ++y) at_column(y - c_lo + 1, s.at(age, y));
          break;
      }
    }
  }
}

// Ages down, `width` columns in order, into (B - A + 1, width[, planes])
// split into planes of `width / planes` columns. The columns are read by
// position: their labels rise by one from any first label, so that a table
// whose parameters belong to two calendar years (the first and the last of
// its columns' span) can be labelled with those years.
void fill_age_table(const Table& table, Block out, int A, int B, int width, int planes,
                    const std::string& why, const std::string& what) {
  // Has to come before the loop, which reads `width` labels in a row from the first one and would
  // otherwise ask for labels the sheet may not have.
  table.sheet.require_column_count(width, why);
  // TableSheet::at takes labels, so position j is read as label first + j - 1: with a first label
  // of 2020, position 2 is column 2021.
  const int first = table.sheet.first_column();
  const int plane_width = planes > 0 ? width / planes : 0;
  View view(out, {B - A + 1, plane_width, planes}, what);
  // The sheet's columns fill one plane after another. With width = 24 and planes = 2 each plane
  // has 12 columns, and column 15 goes to column 3 of plane 2.
  for (int age = table.A; age <= table.B; ++age)
    for (int j = 1; j <= width; ++j)
      put(view, table, {age - A + 1, (j - 1) % plane_width + 1, (j - 1) / plane_width + 1},
          table.sheet.at(age, first + j - 1));
}

// In this and the following lists entry t - 1 is the kind of sheet "table<t>", and the length is
// the table count the callers are held to. Adding or removing an entry therefore changes both the
// sheets that are read and the count a call must give.
const std::vector<Kind>& demographic_kinds() {
  static const std::vector<Kind> kinds(42, Kind::kAgeByYearLeads);
  return kinds;
}

// The order of the pushes is the table numbering, so an entry inserted early would shift every
// later table. LOAD_FINPARAM relies on the layout: 1 to 9 are series, 10 and 11 have shapes of
// their own, and 12 to 29 form one block of 18.
const std::vector<Kind>& financial_kinds() {
  static const std::vector<Kind> kinds = [] {
    std::vector<Kind> k(9, Kind::kYearSeries);
    k.push_back(Kind::kYearByNumber);       // 10: year-by-sex factors, 16 columns
    k.push_back(Kind::kYearByNumberLeads);  // 11: committed-expenditure bands, 7 columns
    // The loop variable is not used in the push; its range records which tables the six entries
    // stand for.
    for (int t = 12; t <= 17; ++t) k.push_back(Kind::kAgeByYearAgeOnly);
    for (int t = 18; t <= 23; ++t) k.push_back(Kind::kAgeByYearFactor);
    for (int t = 24; t <= 29; ++t) k.push_back(Kind::kAgeByYear);
    return k;
  }();
  return kinds;
}

// Seven tables that share one block although their kinds differ. Table 1 has numbered columns, so
// the C and D reported for it are column numbers and not years.
const std::vector<Kind>& self_employment_kinds() {
  static const std::vector<Kind> kinds = {Kind::kAgeByNumber,  Kind::kAgeByYearFactor,
                                          Kind::kAgeByYearFactor, Kind::kAgeByYear,
                                          Kind::kAgeByYear,    Kind::kAgeByYear,
                                          Kind::kAgeByYear};
  return kinds;
}

// None of the twelve has leading columns, yet profile_param still expects two extra columns in the
// caller's block.
const std::vector<Kind>& employee_kinds() {
  static const std::vector<Kind> kinds(12, Kind::kAgeByYear);
  return kinds;
}

const std::vector<Kind>& public_employee_kinds() {
  static const std::vector<Kind> kinds = [] {
    std::vector<Kind> k(12, Kind::kAgeByYear);
    for (int t = 13; t <= 18; ++t) k.push_back(Kind::kAgeByYearFactor);
    return k;
  }();
  return kinds;
}

// The first two tables have shapes of their own, so only the eight entries from table 3 on belong
// to the age-by-year block; LOAD_NGPARAM requires a block_count of 8 to match.
const std::vector<Kind>& non_graduate_kinds() {
  static const std::vector<Kind> kinds = [] {
    std::vector<Kind> k = {Kind::kNumberByNumber, Kind::kAgeByNumber};
    for (int t = 3; t <= 10; ++t) k.push_back(Kind::kAgeByYear);
    return k;
  }();
  return kinds;
}

// The widths of tables 1 to 3 are not known here: two of them depend on the number of health
// states, which reaches LOAD_HLPARAM only, and they are checked there.
const std::vector<Kind>& health_kinds() {
  static const std::vector<Kind> kinds = [] {
    std::vector<Kind> k(3, Kind::kAgeByNumber);
    for (int t = 4; t <= 11; ++t) k.push_back(Kind::kAgeByYear);
    return k;
  }();
  return kinds;
}

// The count is checked first, so a call for the wrong number of tables fails before the folder is
// looked up and before a bound is written.
void init_workbook(const Path& base, const char* workbook, const std::vector<Kind>& kinds,
                   Bounds A, Bounds B, Bounds C, Bounds D, int n) {
  check_count(workbook, n, kinds.size(), A, B, C, D);
  init_tables(base, workbook, kinds, A, B, C, D);
}

// Serves the workbooks whose tables all go into one block, starting from table 1. A to D have to
// be the bounds that the matching INIT call returned, since fill_block compares each sheet with
// them.
void profile_param(const Path& base, const char* workbook, const std::vector<Kind>& kinds,
                   Block block, int r_hi, int r_lo, int c_hi, int c_lo, int n, ConstBounds A,
                   ConstBounds B, ConstBounds C, ConstBounds D) {
  const auto dir = workbook_folder(base, workbook);
  if (n != static_cast<int>(kinds.size()))
    throw WorkbookError({"the workbook \"" + std::string(workbook) + "\" has " +
                         std::to_string(kinds.size()) + " tables; the call asked for " +
                         std::to_string(n)});
  // The 2 is passed for each of these workbooks, so the second dimension of the caller's block is
  // c_hi - c_lo + 3 even when no table has leading columns.
  fill_block(dir, kinds, 1, block, r_hi, r_lo, c_hi, c_lo, n, 2, A, B, C, D,
             std::string("block of \"") + workbook + "\"");
}

}  // namespace

// The caller takes the overall age and year range from these bounds, sizes its block, and gives
// the bounds back unchanged to LOAD_DEMOGPARAM. The other INIT and PARAM pairs work in the same
// way.
void LOAD_DEMOGINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n, const Flags&) {
  init_workbook(base, kDemographicWorkbook, demographic_kinds(), A, B, C, D, n);
}

void LOAD_SEINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n, const Flags&) {
  init_workbook(base, kSelfEmploymentWorkbook, self_employment_kinds(), A, B, C, D, n);
}

void LOAD_EEINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n, const Flags&) {
  init_workbook(base, kEmployeeWorkbook, employee_kinds(), A, B, C, D, n);
}

void LOAD_PEINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n, const Flags&) {
  init_workbook(base, kPublicEmployeeWorkbook, public_employee_kinds(), A, B, C, D, n);
}

// LOAD_NGPARAM takes back only the ages of table 2 and the bounds from table 3 on; table 1 has a
// fixed shape that is checked there instead.
void LOAD_NGINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n, const Flags&) {
  init_workbook(base, kNonGraduateWorkbook, non_graduate_kinds(), A, B, C, D, n);
}

// LOAD_HLPARAM takes back the ages of tables 1 to 3 as single values, and the arrays from table 4
// on.
void LOAD_HLINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n, const Flags&) {
  init_workbook(base, kHealthWorkbook, health_kinds(), A, B, C, D, n);
}

// The table count arrives in two parts whose sum must be 29. Besides the bounds, the call returns
// in K the number of years in "yearly_series", which fixes the rows of FD in LOAD_FINPARAM.
void LOAD_FININIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int outside_count,
                  int block_count, int& K, const Flags&) {
  init_workbook(base, kFinancialWorkbook, financial_kinds(), A, B, C, D,
                outside_count + block_count);
  // The sum alone would accept a split such as 10 + 19, which would put the block's start at the
  // wrong table.
  if (outside_count != 11)
    throw WorkbookError({"the workbook \"" + std::string(kFinancialWorkbook) +
                         "\" has 11 tables outside its age-by-year block; the call asked for " +
                         std::to_string(outside_count)});
  // This sheet stands beside the numbered tables, so no entry of A to D describes it.
  const TableSheet yearly(workbook_folder(base, kFinancialWorkbook), "yearly_series", {}, {});
  K = yearly.numbered_rows();
}

void LOAD_DEMOGPARAM(const Path& base, Block DB, int r_hi, int r_lo, int c_hi, int c_lo, int n,
                     ConstBounds A, ConstBounds B, ConstBounds C, ConstBounds D, const Flags&) {
  profile_param(base, kDemographicWorkbook, demographic_kinds(), DB, r_hi, r_lo, c_hi, c_lo, n, A,
                B, C, D);
}

void LOAD_SEPARAM(const Path& base, Block SB, int r_hi, int r_lo, int c_hi, int c_lo, int n,
                  ConstBounds A, ConstBounds B, ConstBounds C, ConstBounds D, const Flags&) {
  profile_param(base, kSelfEmploymentWorkbook, self_employment_kinds(), SB, r_hi, r_lo, c_hi, c_lo,
                n, A, B, C, D);
}

void LOAD_EEPARAM(const Path& base, Block EB, int r_hi, int r_lo, int c_hi, int c_lo, int n,
                  ConstBounds A, ConstBounds B, ConstBounds C, ConstBounds D, const Flags&) {
  profile_param(base, kEmployeeWorkbook, employee_kinds(), EB, r_hi, r_lo, c_hi, c_lo, n, A, B, C,
                D);
}

void LOAD_PEPARAM(const Path& base, Block PB, int r_hi, int r_lo, int c_hi, int c_lo, int n,
                  ConstBounds A, ConstBounds B, ConstBounds C, ConstBounds D, const Flags&) {
  profile_param(base, kPublicEmployeeWorkbook, public_employee_kinds(), PB, r_hi, r_lo, c_hi, c_lo,
                n, A, B, C, D);
}

// Fills the blocks one after another, straight from the sheets: tables 12 to 29, then 1 to 9, 10,
// 11, the yearly series and the pension contributions. An error in a later sheet leaves the
// earlier blocks already written.
void LOAD_FINPARAM(const Path& base, Block FY, int r_hi, int r_lo, int c_hi, int c_lo,
                   int block_count, Block FA, int fa_hi, int fa_lo, int series_count, Block FB,
                   int D10, int C10, Block FC, int D11, int C11, Block FD, int K, int E,
                   Block pension_contribution_data, int contribution_width,
                   int contribution_years, ConstBounds A, ConstBounds B, ConstBounds C,
                   ConstBounds D, const Flags&) {
  const auto dir = workbook_folder(base, kFinancialWorkbook);
  const auto& kinds = financial_kinds();
  // Must come before the subspan calls and the fixed indices below: cutting 11 entries off leaves
  // the 18 that fill_block reads only if each array has at least 29.
  if (series_count != 9 || block_count != 18 || A.size() < 29 || B.size() < 29 || C.size() < 29 ||
      D.size() < 29)
    throw WorkbookError({"the workbook \"" + std::string(kFinancialWorkbook) +
                         "\" holds 9 year series, 2 further tables and 18 age-by-year tables"});
  // Dropping the first 11 entries lines entry 0 up with table 12.
  fill_block(dir, kinds, 12, FY, r_hi, r_lo, c_hi, c_lo, 18, 2, A.subspan(11), B.subspan(11),
             C.subspan(11), D.subspan(11), "age-by-year block of \"FINANCIAL PARAMETERS\"");

  // One column per series, with rows placed by year: for fa_lo = 2000, a series from 2005 to 2010
  // fills rows 6 to 11 and leaves the others as they were.
  View fa(FA, {fa_hi - fa_lo + 1, 9}, "year-series table of \"FINANCIAL PARAMETERS\"");
  for (int t = 1; t <= 9; ++t) {
    const Table table = reread(dir, t, kinds[t - 1], A[t - 1], B[t - 1], C[t - 1], D[t - 1]);
    // "value" is a named column and has no number, so it is read with extra_column and not with
    // at.
    for (int y = table.C; y <= table.D; ++y) put(fa, table, {y - fa_lo + 1, t}, table.sheet.extra_column(1, y));
  }

  // The years run down this sheet, so its rows are C to D and the first index is the year less
  // C10.
  const Table t10 = reread(dir, 10, kinds[9], A[9], B[9], C[9], D[9]);
  t10.sheet.require_columns(1, 16, "eight pairs of year factors");
  View fb(FB, {D10 - C10 + 1, 16}, "table 10 of \"FINANCIAL PARAMETERS\"");
  for (int y = t10.C; y <= t10.D; ++y)
    for (int j = 1; j <= 16; ++j) put(fb, t10, {y - C10 + 1, j}, t10.sheet.at(y, j));

  const Table t11 = reread(dir, 11, kinds[10], A[10], B[10], C[10], D[10]);
  t11.sheet.require_columns(1, 7, "one per committed-expenditure age band");
  // Two rows more than there are years: the lead rows take 1 and 2, and the first year goes to row
  // 3. Years 2000 to 2010 need 13 rows.
  View fc(FC, {D11 - C11 + 3, 7}, "table 11 of \"FINANCIAL PARAMETERS\"");
  for (int j = 1; j <= 7; ++j) {
    put(fc, t11, {1, j}, t11.sheet.extra_row(1, j));
    put(fc, t11, {2, j}, t11.sheet.extra_row(2, j));
    for (int y = t11.C; y <= t11.D; ++y) put(fc, t11, {y - C11 + 3, j}, t11.sheet.at(y, j));
  }

  const TableSheet yearly(dir, "yearly_series", {}, {});
  // Only the number of years is compared, since that is what FD was sized by. The first year is
  // not an argument, but it is stored with the data below.
  if (yearly.numbered_rows() != K)
    yearly.error("the sheet changed while the job was loading: it no longer has " +
                 std::to_string(K) + " years");
  // The loop uses j itself as the column label, so the labels have to start at 1. Series beyond E
  // are allowed and ignored, and with E = 0 the columns are not looked at.
  if (E > 0 && (yearly.first_column() != 1 || yearly.last_column() < E))
    yearly.error("expected series columns labelled 1 to at least " + std::to_string(E) +
                 " (ExpectationOptions element 52 asks for " + std::to_string(E) + " series)");
  // Column 1 holds the calendar year, which moves series j to column j + 1.
  View fd(FD, {K, E + 1}, "yearly-series table of \"FINANCIAL PARAMETERS\"");
  for (int i = 1; i <= K; ++i) {
    const int year = yearly.first_row() + i - 1;
    fd({i, 1}) = year;
    for (int j = 1; j <= E; ++j) fd({i, j + 1}) = yearly.at(year, j);
  }

  // Built outside the condition, so the size is checked even when nothing is asked for: a width or
  // year count of 0 then requires an empty array.
  View pcd(pension_contribution_data, {99, contribution_width, contribution_years},
           "pension contribution table");
  // The sheet is opened only when there is something to read, so a workbook without it still loads
  // for a call that asks for no contributions.
  if (contribution_width > 0 && contribution_years > 0) {
    const KeyedSheet sheet(dir, "pension_contributions", {"year", "row"}, contribution_width);
    for (int year = 1; year <= contribution_years; ++year)
      for (int row = 1; row <= 99; ++row) {
        // The key is (year, row), with years counted from 1, while the block is ordered row,
        // column, year. A full set of 99 rows is looked up for each year.
        const auto& values = sheet.row({year, row}, {contribution_years, 99});
        for (int j = 1; j <= contribution_width; ++j) pcd({row, j, year}) = values[j - 1];
      }
  }
}

void LOAD_NGPARAM(const Path& base, Block N1, Block N2, int A2, int B2, Block N3, int r_hi,
                  int r_lo, int c_hi, int c_lo, int block_count, ConstBounds A_from3,
                  ConstBounds B_from3, ConstBounds C_from3, ConstBounds D_from3, const Flags&) {
  const auto dir = workbook_folder(base, kNonGraduateWorkbook);
  const auto& kinds = non_graduate_kinds();
  if (block_count != 8)
    throw WorkbookError({"the workbook \"" + std::string(kNonGraduateWorkbook) +
                         "\" has 8 tables in its age-by-year block"});
  // Uses read_table and not reread because the call brings no bounds for table 1; the fixed shape
  // of 42 rows and 2 columns is checked in their place.
  const Table t1 = read_table(dir, 1, kinds[0]);
  // The two columns hold the transitions of two calendar years, and their
  // labels are those years (rising by one, as every label does).
  t1.sheet.require_column_count(2, "the education table has 2 columns, labelled with its 2 years");
  if (t1.A != 1 || t1.B != 42) t1.sheet.error("expected rows numbered 1 to 42 (the education table)");
  View n1(N1, {42, 2}, "education table of \"NONGRADUATE PARAMETERS\"");
  const int first_year = t1.sheet.first_column();
  for (int r = 1; r <= 42; ++r)
    for (int c = 1; c <= 2; ++c) n1({r, c}) = t1.sheet.at(r, first_year + c - 1);

  const Table t2 = read_table(dir, 2, kinds[1]);
  // Only the ages come back from the INIT call. The columns are covered by the count of 12 that
  // fill_age_table requires.
  if (t2.A != A2 || t2.B != B2)
    t2.sheet.error("the sheet changed while the job was loading: its ages are no longer those read first");
  fill_age_table(t2, N2, A2, B2, 12, 1, "12 columns", "table 2 of \"NONGRADUATE PARAMETERS\"");

  // With extra = 0 the block is exactly as wide as its year range, unlike the blocks filled
  // through profile_param.
  fill_block(dir, kinds, 3, N3, r_hi, r_lo, c_hi, c_lo, 8, 0, A_from3, B_from3, C_from3, D_from3,
             "age-by-year block of \"NONGRADUATE PARAMETERS\"");
}

void LOAD_HLPARAM(const Path& base, int A1, int B1, int h, Block H1, Block health_pair_table,
                  int A2, int B2, Block H2, Block H3, int A3, int B3, Block H4, int r_hi,
                  int r_lo, int c_hi, int c_lo, int block_count, ConstBounds A_from4,
                  ConstBounds B_from4, ConstBounds C_from4, ConstBounds D_from4, const Flags&) {
  const auto dir = workbook_folder(base, kHealthWorkbook);
  const auto& kinds = health_kinds();
  if (block_count != 8)
    throw WorkbookError({"the workbook \"" + std::string(kHealthWorkbook) +
                         "\" has 8 tables in its age-by-year block"});
  const std::string states = std::to_string(h) + " health states";
  // Each entry joins a sheet to its ages, expected width and output. The widths grow with h: for h
  // = 3 they are 27, 54 in two planes of 27, and 12. Since 6 * h * h is even, the split into two
  // planes leaves no column over.
  struct AgeTable {
    int t, A, B, width, planes;
    Block out;
    std::string why;
  } age_tables[] = {
      {1, A1, B1, 9 * h, 1, H1, "9 per health state for " + states},
      {2, A2, B2, 6 * h * h, 2, H2, "6 per pair of health states for " + states},
      {3, A3, B3, 12, 1, H3, "12 columns"},
  };
  for (const auto& a : age_tables) {
    const Table table = read_table(dir, a.t, kinds[a.t - 1]);
    if (table.A != a.A || table.B != a.B)
      table.sheet.error("the sheet changed while the job was loading: its ages are no longer those read first");
    fill_age_table(table, a.out, a.A, a.B, a.width, a.planes, a.why,
                   "table " + std::to_string(a.t) + " of \"HEALTH PARAMETERS\"");
  }

  // The number of pairs is worked out in long long. With h = 0 the view has no rows, and the sheet
  // is not opened.
  View pairs(health_pair_table, {static_cast<long long>(h) * h, 2}, "health pair table");
  if (h > 0) {
    const KeyedSheet sheet(dir, "health_pairs", {"state1", "state2"}, 2);
    // The first state varies fastest in the row number: with h = 3, the pair (2, 3) goes to row (3
    // - 1) * 3 + 2 = 8.
    for (int s2 = 1; s2 <= h; ++s2)
      for (int s1 = 1; s1 <= h; ++s1) {
        const auto& values = sheet.row({s1, s2}, {h, h});
        for (int c = 1; c <= 2; ++c) pairs({(s2 - 1) * h + s1, c}) = values[c - 1];
      }
  }

  fill_block(dir, kinds, 4, H4, r_hi, r_lo, c_hi, c_lo, 8, 0, A_from4, B_from4, C_from4, D_from4,
             "age-by-year block of \"HEALTH PARAMETERS\"");
}

}  // namespace comms
