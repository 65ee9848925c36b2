#pragma once
// Fixtures of the derivation's tests: a job with every option record zero, a
// demographic workbook block filled by a rule, and the derived arrays of a
// small frame.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "parameters/demographic_source.h"
#include "testing/fatal_lines.h"
#include "testing/test_job.h"

// The 42 demographic tables, each at ages first_age..last_age and years
// first_year..last_year unless changed, in one block over their bounds.
struct DemographicFixture {
  int first_age, last_age, first_year, last_year;
  Vec1<int> first_row{42}, last_row{42}, first_column{42}, last_column{42};
  Array3<double> block;
  int row_lo = 0, column_lo = 0;

  DemographicFixture(int first_age_, int last_age_, int first_year_, int last_year_)
      : first_age(first_age_), last_age(last_age_), first_year(first_year_), last_year(last_year_) {
    first_row.fill(first_age);
    last_row.fill(last_age);
    first_column.fill(first_year);
    last_column.fill(last_year);
  }

  // Shapes the block over the bounds and fills every cell: year cells with
  // value(age, year, table), leading columns with lead(age, column, table).
  void fill(const std::function<double(int, int, int)>& value,
            const std::function<double(int, int, int)>& lead) {
    row_lo = column_lo = 1 << 30;
    int row_hi = -(1 << 30), column_hi = -(1 << 30);
    for (int t = 1; t <= 42; ++t) {
      row_lo = std::min(row_lo, first_row(t));
      row_hi = std::max(row_hi, last_row(t));
      column_lo = std::min(column_lo, first_column(t));
      column_hi = std::max(column_hi, last_column(t));
    }
    block.resize(row_hi - row_lo + 1, column_hi - column_lo + 3, 42);
    for (int t = 1; t <= 42; ++t)
      for (int age = row_lo; age <= row_hi; ++age) {
        const int r = age - row_lo + 1;
        block(r, 1, t) = lead(age, 1, t);
        block(r, 2, t) = lead(age, 2, t);
        for (int year = column_lo; year <= column_hi; ++year)
          block(r, year - column_lo + 3, t) = value(age, year, t);
      }
  }

  DemographicSource source() const {
    return {block, row_lo, column_lo, {first_row, last_row, first_column, last_column}};
  }
};

// A job on ages 20 to 30 whose cohorts are born 1980 to 1984 (three cohorts).
inline void set_small_frame(Job& job) {
  OptionRecord& mo = job.options.ModelOptions;
  mo(5) = 28;
  mo(6) = 20;
  mo(7) = 30;
  OptionRecord& sf = job.options.SimulationFrameOptions;
  sf(10) = 1984;
  sf(11) = 1980;
  sf(12) = 3;
  job.options.DemographicOptions(1) = 200;  // no forced single age
  job.options.DemographicOptions(6) = 3;    // children aged 0 to 3
  job.settings.age_count = 11;
  job.settings.birth_cohort_count = 3;
  job.settings.child_group_count = 1;
}

// The derived arrays and work arrays of a frame, allocated as the driver does.
struct DerivationFixture {
  TestJob t;
  DemographicFixture demog;
  DerivationFrame frame;
  DerivationWork work;

  DerivationFixture(int first_age, int last_age, int first_year, int last_year)
      : demog(first_age, last_age, first_year, last_year) {
    set_small_frame(t.job);
  }
  Job& job() { return t.job; }
  DerivedParameters& derived() { return t.job.derived; }
  // Call after the fixture's tables and options are set.
  void allocate() {
    frame = derive_derivation_frame(t.job, demog.source().bounds, 0);
    DerivedParameters& d = t.job.derived;
    d.first_table_year = frame.first_table_year;
    d.first_series_year = frame.first_series_year;
    d.last_series_year = frame.last_series_year;
    d.table_age_offset = frame.first_table_age;
    allocate_derived_parameters(d, frame.counts);
    allocate_derivation_work(frame, work);
  }
};
