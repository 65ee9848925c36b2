#pragma once
// The parameter workbooks and the migration tables of a base-files set. Each
// workbook is a folder under the base-files directory holding one CSV sheet per
// table ("table1.csv", "table2.csv", ...); docs/reference.md gives every sheet's form.
//
// An INIT call reads the bounds of every table of its workbook from the sheets
// themselves (first and last row label, first and last column label: ages and
// years for the age-by-year tables). A PARAM call fills the blocks that the
// caller created from those bounds; every block is column-major with the first
// index fastest, and its extents must be the ones the bounds give (below), or
// the call throws. Bad input throws WorkbookError naming workbook, sheet and
// cell; nothing is filled partly and then passed as good.

#include <filesystem>
#include <span>

#include "comms/comms.h"

namespace comms {

// Folder names of the workbooks under the base-files directory.
inline constexpr const char* kDemographicWorkbook = "DEMOGRAPHIC PARAMETERS";
inline constexpr const char* kFinancialWorkbook = "FINANCIAL PARAMETERS";
inline constexpr const char* kSelfEmploymentWorkbook = "SELF EMPLOYMENT PARAMETERS";
inline constexpr const char* kEmployeeWorkbook = "EMPLOYEE WAGE PARAMETERS";
inline constexpr const char* kPublicEmployeeWorkbook = "PUBLIC EMPLOYEE PARAMETERS";
inline constexpr const char* kNonGraduateWorkbook = "NONGRADUATE PARAMETERS";
inline constexpr const char* kHealthWorkbook = "HEALTH PARAMETERS";
inline constexpr const char* kMigrationWorkbook = "MIGRATION PARAMETERS";

using Path = std::filesystem::path;
using Flags = std::array<int, 1>;
// One entry per table of a workbook (or, "from t", from table t on).
using Bounds = std::span<int>;
using ConstBounds = std::span<const int>;
using Block = std::span<double>;

// Migration: R regions, Na immigration years, Nb emigration years, Y origin
// types. M2 (13, R), M1 (13, R, R), M5 (6, Na, R, Y), M6 (6, Na, R),
// M3 (5, 5, Y), M4 (Nb, Y). A table with no elements is not read.
void LOAD_MIGRATION(const Path& base_files_directory, int R, Block M2, Block M1, int Na, int Nb,
                    int Y, Block M5, Block M6, Block M3, Block M4, const Flags& comms_flags);

// INIT calls: A, B, C, D receive first row, last row, first column, last column
// of each of the n tables.
void LOAD_DEMOGINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n,
                    const Flags& comms_flags);
// 11 tables outside the age-by-year block and 18 in it (29 entries per vector);
// K is the row count of the yearly-series table.
void LOAD_FININIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int outside_count,
                  int block_count, int& K, const Flags& comms_flags);
void LOAD_SEINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n,
                 const Flags& comms_flags);
void LOAD_EEINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n,
                 const Flags& comms_flags);
void LOAD_PEINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n,
                 const Flags& comms_flags);
void LOAD_NGINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n,
                 const Flags& comms_flags);
void LOAD_HLINIT(const Path& base, Bounds A, Bounds B, Bounds C, Bounds D, int n,
                 const Flags& comms_flags);

// PARAM calls. A block of n tables has extents (r_hi - r_lo + 1,
// c_hi - c_lo + 1 + extra, n), extra 2 for the demographic, financial 12-29,
// self-employment, employee and public-employee blocks and 0 for the
// non-graduate and health blocks.
void LOAD_DEMOGPARAM(const Path& base, Block DB, int r_hi, int r_lo, int c_hi, int c_lo, int n,
                     ConstBounds A, ConstBounds B, ConstBounds C, ConstBounds D,
                     const Flags& comms_flags);
// FA (fa_hi - fa_lo + 1, 9): one row per year, one column per series table 1-9.
// FB (D10 - C10 + 1, 16), FC (D11 - C11 + 3, 7), FD (K, E + 1), and
// pension_contribution_data (99, width, years).
void LOAD_FINPARAM(const Path& base, Block FY, int r_hi, int r_lo, int c_hi, int c_lo,
                   int block_count, Block FA, int fa_hi, int fa_lo, int series_count, Block FB,
                   int D10, int C10, Block FC, int D11, int C11, Block FD, int K, int E,
                   Block pension_contribution_data, int contribution_width,
                   int contribution_years, ConstBounds A, ConstBounds B, ConstBounds C,
                   ConstBounds D, const Flags& comms_flags);
void LOAD_SEPARAM(const Path& base, Block SB, int r_hi, int r_lo, int c_hi, int c_lo, int n,
                  ConstBounds A, ConstBounds B, ConstBounds C, ConstBounds D,
                  const Flags& comms_flags);
void LOAD_EEPARAM(const Path& base, Block EB, int r_hi, int r_lo, int c_hi, int c_lo, int n,
                  ConstBounds A, ConstBounds B, ConstBounds C, ConstBounds D,
                  const Flags& comms_flags);
void LOAD_PEPARAM(const Path& base, Block PB, int r_hi, int r_lo, int c_hi, int c_lo, int n,
                  ConstBounds A, ConstBounds B, ConstBounds C, ConstBounds D,
                  const Flags& comms_flags);
// N1: 84 reals (42 x 2); N2 (B2 - A2 + 1, 12); N3 block of tables 3-10, whose
// bounds are passed from table 3 on.
void LOAD_NGPARAM(const Path& base, Block N1, Block N2, int A2, int B2, Block N3, int r_hi,
                  int r_lo, int c_hi, int c_lo, int block_count, ConstBounds A_from3,
                  ConstBounds B_from3, ConstBounds C_from3, ConstBounds D_from3,
                  const Flags& comms_flags);
// h health states: H1 (B1 - A1 + 1, 9h); health_pair_table (h*h, 2);
// H2 (B2 - A2 + 1, 3h*h, 2); H3 (B3 - A3 + 1, 12); H4 block of tables 4-11.
void LOAD_HLPARAM(const Path& base, int A1, int B1, int h, Block H1, Block health_pair_table,
                  int A2, int B2, Block H2, Block H3, int A3, int B3, Block H4, int r_hi,
                  int r_lo, int c_hi, int c_lo, int block_count, ConstBounds A_from4,
                  ConstBounds B_from4, ConstBounds C_from4, ConstBounds D_from4,
                  const Flags& comms_flags);

}  // namespace comms
