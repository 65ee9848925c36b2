#pragma once
// The derived per-year and per-age tables that the tax interface reads: the
// price index, the uprating series, the committed-expenditure bands, the
// health-state distribution and the tax residuals. The parameter derivation
// owns their values; until it fills them a job carries neutral ones (prices
// flat, no residuals, everyone in health state 1, no committed expenditure).

#include <array>
#include <string>

#include "core/arrays.h"

struct Job;

struct TaxInterfaceTables {
  int first_series_year = 0;                       // year of row 1 of every per-year table
  Vec1<double> price_index;                        // MacroYearSeries price index, by year index
  Array2<double> FinancialYearTable;               // year index x 11
  Array2<double> CommittedExpenditureBandFactors;  // year index x 7
  // First HealthTransitionTables table: age index x health state x 3 x 3.
  Array4<double> health_transitions;
  // TaxResidualProfiles: 1 couples whose amounts are split, 2 all other units;
  // age index x year index.
  std::array<Array2<double>, 2> TaxResidualProfiles;

  int year_count() const { return static_cast<int>(price_index.size()); }
};

// Neutral tables spanning every year a job of these options can reach.
void fill_neutral_tax_interface_tables(Job& job);

// Year index of `year` in the per-year tables; a year outside them stops the
// run naming `what` and the years held.
int tax_table_year_index(const TaxInterfaceTables& tables, int year, const char* what);

// Age index (age - first age + 1) of `age`; outside 1 .. age_count stops the
// run naming `what`.
int tax_table_age_index(const Job& job, int age, const char* what);
