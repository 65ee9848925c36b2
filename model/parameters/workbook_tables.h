#pragma once
// The tables of the seven parameter workbooks as the job loader hands them to
// the parameter derivation. The loader owns them and frees them as soon as the
// derivation returns, so nothing derived may keep a reference into them.
//
// Every table is column-major with 1-based indices. A block holds several
// tables of one kind at common bounds: block row r is age r_lo + r - 1 for every
// table; where a table's years and extra columns sit depends on its kind (the
// derivation's readers give the columns they read).

#include <array>

#include "core/arrays.h"

// First row, last row, first column and last column of each table of a
// workbook (first and last age, first and last year for the age-by-year
// tables), entry t for table t.
struct TableBounds {
  Vec1<int> first_row, last_row, first_column, last_column;

  TableBounds() = default;
  explicit TableBounds(int table_count) {
    for (Vec1<int>* v : {&first_row, &last_row, &first_column, &last_column}) v->resize(table_count);
  }
  int table_count() const { return static_cast<int>(first_row.size()); }
};

// Tables of one kind of a workbook at common bounds: (row, column, table).
struct WorkbookTableBlock {
  Array3<double> values;
  // Bounds over the tables the block holds.
  int row_hi = 0, row_lo = 0, column_hi = 0, column_lo = 0;
  int table_count = 0;
};

struct DemographicWorkbookTables {
  WorkbookTableBlock DB;  // tables 1-42; columns 1, 2 leading values, year y at y - column_lo + 3
  TableBounds bounds;     // 42 tables
};

struct FinancialWorkbookTables {
  WorkbookTableBlock FY;  // tables 12-29 (block table k is table 11 + k)
  Array2<double> FA;      // year series 1-9: one row per year from FA_first_year, one column per table
  int FA_last_year = 0, FA_first_year = 0;
  int outside_table_count = 11;
  TableBounds bounds;     // 29 tables
  Array2<double> FB;      // table 10: one row per year from C10 to D10, 16 columns
  int D10 = 0, C10 = 0;
  Array2<double> FC;      // table 11: two leading rows, then years C11 to D11; 7 columns
  int D11 = 0, C11 = 0;
  Array2<double> FD;      // yearly series: K rows, column 1 the year, then E series
  int K = 0, E = 0;
};

// The self-employment, employee and public-employee workbooks.
struct ProfileWorkbookTables {
  WorkbookTableBlock block;
  TableBounds bounds;
};

struct NonGraduateWorkbookTables {
  WorkbookTableBlock N3;  // tables 3-10 (block table k is table k + 2)
  TableBounds bounds;     // 10 tables
  Array2<double> N2;      // table 2: one row per age from A2 to B2, 12 columns
  int A2 = 0, B2 = 0;
  std::array<double, 84> N1{};  // table 1, the education table: 42 rows x 2 columns
};

struct HealthWorkbookTables {
  WorkbookTableBlock H4;  // tables 4-11 (block table k is table k + 3)
  TableBounds bounds;     // 11 tables
  Array2<double> H1;      // table 1: ages A1 to B1, 9 x health_state_count columns
  int A1 = 0, B1 = 0;
  Array3<double> H2;      // table 2: ages A2 to B2, 3 x h x h columns, 2 planes
  int A2 = 0, B2 = 0;
  Array2<double> H3;      // table 3: ages A3 to B3, 12 columns
  int A3 = 0, B3 = 0;
};

// Everything the derivation receives, in the order of its nine argument groups.
struct WorkbookTables {
  DemographicWorkbookTables demographic;
  FinancialWorkbookTables financial;
  ProfileWorkbookTables self_employment;   // 7 tables
  ProfileWorkbookTables employee;          // 12 tables
  ProfileWorkbookTables public_employee;   // 18 tables
  NonGraduateWorkbookTables non_graduate;
  HealthWorkbookTables health;
};
