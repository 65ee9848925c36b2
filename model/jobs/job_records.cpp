/*
 * Splits the one job table, column by column, into the option records, the per-age schedules and
 * the tax schedule, and frees them again. create_option_records must fill ModelOptions before it
 * calls create_age_schedules, because the number of ages comes from that record. The two release
 * functions share release_load_arrays and differ in what they free besides: the job table and
 * state grid after a job, ModelOptions before a reload.
 */
#include "jobs/job_records.h"

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

namespace {

// The table counts rows from 1 and out from 0, so row 1 lands in out[0]; out must already have
// room for rows values.
void fill_column(const Array2<double>& table, int column, int rows, double* out) {
  for (int row = 1; row <= rows; ++row) out[row - 1] = table(row, column);
}

}  // namespace

void create_age_schedules(Job& job) {
  JobOptions& o = job.options;
  JobSettings& s = job.settings;
  const Array2<double>& table = o.JobParameterTable;
  // Both end ages count: 20 to 90 gives 71.
  s.age_count = nint(o.ModelOptions(7) - o.ModelOptions(6) + 1.0);
  // Every schedule row is a row of the job table: a longer life course has
  // rows that the workbook cannot hold.
  if (s.age_count > kJobTableRows)
    fatal_stop({format("the life course from age %g to %g (ModelOptions elements 6 and 7) has %d ages,",
                       o.ModelOptions(6), o.ModelOptions(7), s.age_count),
                format("but the job table holds at most %d; please check the job file", kJobTableRows)});
  // A last age below the first gives empty schedules instead of a negative size; age_count keeps
  // the unclamped value.
  const int n = s.age_count > 0 ? s.age_count : 0;
  AgeSchedules& a = o.schedules;
  for (auto [vec, column] : {std::pair{&a.column1, 1}, {&a.column2, 2}, {&a.column9, 9},
                             {&a.column10, 10}, {&a.column11, 11}, {&a.column12, 12},
                             {&a.column16, 16}, {&a.column17, 17}}) {
    vec->resize(n);
    fill_column(table, column, n, vec->data());
  }
  for (auto [arr, first] : {std::pair{&a.columns3to5, 3}, {&a.columns6to8, 6}}) {
    arr->resize(n, 3);
    // Column i starts i * n values into the array: with n = 71 the offsets are 0, 71 and 142.
    for (int i = 0; i < 3; ++i) fill_column(table, first + i, n, arr->data() + i * n);
  }
}

void create_option_records(Job& job) {
  JobOptions& o = job.options;
  JobSettings& s = job.settings;
  const Array2<double>& table = o.JobParameterTable;
  for (const auto& entry : kOptionRecordColumns) {
    OptionRecord& record = o.*entry.record;
    record = OptionRecord(entry.name, entry.length);
    for (int k = 1; k <= entry.length; ++k) record(k) = table(k, entry.column);
  }
  create_age_schedules(job);
  s.tax_schedule_rows = kTaxScheduleRows;
  o.TaxScheduleTable.resize(kTaxScheduleRows, 3);
  for (int i = 0; i < 3; ++i)
    fill_column(table, 23 + i, kTaxScheduleRows, o.TaxScheduleTable.data() + i * kTaxScheduleRows);
}

namespace {

// What a load creates besides the job table, ModelOptions and the state grid.
void release_load_arrays(Job& job) {
  JobOptions& o = job.options;
  // ModelOptions is left out here because the report still reads it after release_job_records.
  for (const auto& entry : kOptionRecordColumns)
    if (entry.record != &JobOptions::ModelOptions) (o.*entry.record).release();
  o.schedules = AgeSchedules{};
  o.TaxScheduleTable.clear();
  job.migration = MigrationTables{};
  job.pension_contribution_data.clear();
  job.health_pair_table.clear();
  job.pension_revaluation_factors.clear();
  job.cohort_education_counts.clear();
  job.derived = DerivedParameters{};
}

}  // namespace

void release_job_records(Job& job) {
  job.options.JobParameterTable.clear();
  release_load_arrays(job);
  job.state_grid.release();
}

void release_records_for_reload(Job& job) {
  release_load_arrays(job);
  job.options.ModelOptions.release();
}
