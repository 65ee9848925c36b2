#pragma once
// A job for the tax interface's tests: every option record zero, ages 20 to
// 100, the per-age schedules sized, neutral derived tables, one child group.

#include "core/job.h"
#include "testing/fatal_lines.h"
#include "testing/test_job.h"

struct TaxInterfaceTestJob : TestJob {
  static constexpr int kFirstAge = 20;
  static constexpr int kAges = 81;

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
    fill_neutral_tax_interface_tables(job);
  }
  int year_idx(int year) const { return year - job.tax_tables.first_series_year + 1; }
  int age_idx(int age) const { return age - kFirstAge + 1; }
  TaxInterfaceTables& tables() { return job.tax_tables; }
};
