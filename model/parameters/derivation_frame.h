#pragma once
// The table ages and years of one derivation run, computed from the job's
// options and the bounds of the demographic workbook tables, and the counts
// that shape the derived arrays.

#include "core/arrays.h"
#include "core/job.h"
#include "parameters/derived_parameters.h"

// Bounds of the demographic tables: entry t for table t (first and last age,
// first and last year of its data).
struct DemographicTableBounds {
  const Vec1<int>& first_row;
  const Vec1<int>& last_row;
  const Vec1<int>& first_column;
  const Vec1<int>& last_column;
};

struct DerivationFrame {
  int model_first_age = 0;  // A0 = NINT(ModelOptions element 6)
  int first_table_age = 0;
  int last_table_age = 0;
  int half_age_span = 0;
  int first_table_year = 0;
  int first_series_year = 0;
  int last_series_year = 0;
  int first_cohort_entry_year = 0;
  int last_cohort_entry_year = 0;
  // Cohort years of the fertility cache: always from the birth tables.
  int stored_first_cohort_year = 0;
  int stored_last_cohort_year = 0;
  int nongraduate_category_count = 0;
  int demographic_test_units = 0;
  int child_age_slots = 0;
  DerivedParameterCounts counts;

  int table_age_count() const { return counts.table_age_count; }
  int table_year_count() const { return counts.table_year_count; }
  int series_year_count() const { return counts.series_year_count; }
};

// `financial_series_count` is C, the number of series of the fifth financial
// table.
DerivationFrame derive_derivation_frame(const Job& job, const DemographicTableBounds& bounds,
                                        int financial_series_count);
