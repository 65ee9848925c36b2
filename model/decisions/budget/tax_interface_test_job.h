#pragma once
// A job for the tax interface's tests: every option record zero, ages 20 to
// 100, the per-age schedules sized, one child group, and the derived tables the
// tax interface reads set to flat prices and uprating, no residuals, no
// committed expenditure and everyone in health state 1.

#include "core/job.h"
#include "testing/fatal_lines.h"
#include "testing/test_job.h"

struct TaxInterfaceTestJob : TestJob {
  static constexpr int kFirstAge = 20;
  static constexpr int kAges = 81;
  static constexpr int kFirstSeriesYear = 1900;  // the cohorts of 1980 up to age 100 and more
  static constexpr int kSeriesYears = 201;

  TaxInterfaceTestJob() {
    JobOptions& o = options();
    o.ModelOptions(6) = kFirstAge;
    o.ModelOptions(7) = kFirstAge + kAges - 1;
    o.ModelOptions(12) = 2020;
    o.PolicyParameters(9) = 2020;
    o.PolicyParameters(13) = 20;
    o.HealthOptions(1) = 1;
    o.SimulationFrameOptions(10) = 1980;
    o.SimulationFrameOptions(11) = 1980;
    job.settings.age_count = kAges;
    job.settings.child_group_count = 1;
    job.settings.tax_output_count = 20;
    for (Vec1<double>* column : {&o.schedules.column9, &o.schedules.column10, &o.schedules.column11,
                                 &o.schedules.column12}) {
      column->resize(kAges);
    }
    DerivedParameters& d = job.derived;
    d.first_series_year = kFirstSeriesYear;
    d.last_series_year = kFirstSeriesYear + kSeriesYears - 1;
    d.MacroYearSeries(6).resize(kSeriesYears);
    d.MacroYearSeries(6).fill(1.0);
    d.FinancialYearTable.resize(kSeriesYears, 11);
    d.FinancialYearTable.fill(1.0);
    d.CommittedExpenditureBandFactors.resize(kSeriesYears, 7);
    d.HealthTransitionFirstTable.resize(kAges, 1, 3, 3);
    for (int a = 1; a <= kAges; ++a)
      for (int c = 1; c <= 3; ++c) d.HealthTransitionFirstTable(a, 1, c, 3) = 1.0;
    for (Array2<double>& residuals : d.TaxResidualProfiles) residuals.resize(kAges, kSeriesYears);
  }
  int year_idx(int year) const { return year - job.derived.first_series_year + 1; }
  int age_idx(int age) const { return age - kFirstAge + 1; }
  DerivedParameters& tables() { return job.derived; }
};
