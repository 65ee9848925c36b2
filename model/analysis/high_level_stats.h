#pragma once
// High-level statistics of the simulated population for each calendar year
// the job lists (AnalysisOptions elements 75 to 80): 42 statistics in four
// age groups (20-49, 50-64, 65 to the last age, the whole life course), the
// macro aggregates of the year and, against a base population read from the
// base-files directory, the same table of the base and the differences.
// Output per year: anals/hi_level_stats<year>.csv (and _diff<year>.csv) or the
// workbook hi_level_stats<year>.xls.

#include <functional>

#include "analysis/base_population.h"
#include "core/arrays.h"
#include "core/job.h"

inline constexpr int kGroupStatistics = 42;
inline constexpr int kAgeGroups = 4;
inline constexpr int kIndirectTaxArrays = 7;

// The base population of the high-level statistics: N rows by Y base years.
struct HighLevelBase {
  ReferencePopulationBounds header;
  int base_years = 0;
  Array2<double> na, age, Val, leis, net, prett, labinc, w2, w, ri, emp1, emp2, ppc, nic, cpinc,
      benagg, peninc, comexcc, comexhl, comexhs, comexot, cons;
  Array2<double>
      indirect[kIndirectTaxArrays];  // alc_dy, ful_dy, ihr_dy, isr_dy, tbc_dy, vat_sr, vat_rr
  Array3<double> tax;                // N x Y x 7
  bool has_indirect = false, has_ri = false, has_cpinc = false;
};

// One year's columns of a population, each `rows` values long (row index
// fastest); a null pointer is a variable the population does not hold.
struct YearColumns {
  int rows = 0;
  const double *age = nullptr, *na = nullptr, *emp1 = nullptr, *emp2 = nullptr, *leis = nullptr,
               *labinc = nullptr, *w = nullptr, *prett = nullptr, *peninc = nullptr,
               *benagg = nullptr, *nic = nullptr, *ppc = nullptr, *net = nullptr, *cpinc = nullptr,
               *ri = nullptr, *w2 = nullptr, *Val = nullptr, *cons = nullptr;
  const double* taxagg = nullptr;  // the store only: the macro aggregates
  const double* tax[7] = {};
  const double* comex[4] = {};                      // comexcc, comexhl, comexhs, comexot
  const double* indirect[kIndirectTaxArrays] = {};  // all or none
};

// The columns of the store in the year column `column`.
YearColumns store_year_columns(const PopulationStore& store, int column);
// The columns of the base in base column `column`.
YearColumns base_year_columns(const HighLevelBase& base, int rows, int column);

// The 42 x 4 table of one population in one year (weekly amounts); the four
// age groups in parallel.
Array2<double> compute_age_group_statistics(const Job& job, const YearColumns& year);
// Column `group` (1..4) of that table, added into the zeros of that column of
// a table of 42 x 4.
void compute_age_group_column(const Job& job, const YearColumns& year, int group,
                              Array2<double>& table);

// The ten macro aggregates of the simulated population in one year column.
struct MacroAggregates {
  double items[10] = {};  // Y, K, L, C, KC, G, R, D, R - D, rate
};
MacroAggregates compute_macro_aggregates(const Job& job, const YearColumns& year);

// Reads the base for the differences when AnalysisOptions element 74 asks
// for them; returns whether they are active (the size check passed). Lines 5
// and 6 of the header go to loaded_reference_year and
// loaded_cross_section_year.
bool load_high_level_base(Job& job, HighLevelBase& base, const BaseCsvRead& csv_read);
// Restates the base's money in the prices of the simulated population.
void scale_base_to_current_prices(const Job& job, HighLevelBase& base);

struct HighLevelRoutines {
  BaseCsvRead csv_read = read_base_csv_file;
};

void ANALYSIS_HILEVEL(Job& job);
// The statistics with the base reader given.
void run_high_level_statistics(Job& job, const HighLevelRoutines& routines);
