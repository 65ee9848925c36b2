/*
 * Writes the job's age schedules, tax schedules and option records into the job table, column by
 * column. The table is only overwritten where a source has a value, so it must already have its
 * full size, and other cells keep what they held.
 */
#include "jobs/option_write_back.h"

namespace {

void store_column(Array2<double>& table, int column, int rows, const double* values) {
  for (int row = 1; row <= rows; ++row) table(row, column) = values[row - 1];
}

}  // namespace

void store_options_in_job_table(Job& job) {
  JobOptions& o = job.options;
  Array2<double>& table = o.JobParameterTable;
  const int n = job.settings.age_count;
  if (n >= 1) {
    const AgeSchedules& a = o.schedules;
    for (auto [vec, column] : {std::pair{&a.column1, 1}, {&a.column2, 2}, {&a.column9, 9},
                               {&a.column10, 10}, {&a.column11, 11}, {&a.column12, 12},
                               {&a.column16, 16}, {&a.column17, 17}})
      store_column(table, column, n, vec->data());
    // Each array holds three columns of n values end to end: with n = 80, i = 2 starts at value
    // 160 and fills column 8 from columns6to8.
    for (auto [arr, first] : {std::pair{&a.columns3to5, 3}, {&a.columns6to8, 6}})
      for (int i = 0; i < 3; ++i) store_column(table, first + i, n, arr->data() + i * n);
  }
  for (int i = 0; i < 3; ++i)
    store_column(table, 23 + i, kTaxScheduleRows, o.TaxScheduleTable.data() + i * kTaxScheduleRows);
  for (const auto& entry : kOptionRecordColumns) {
    if (entry.record == &JobOptions::ModelOptions || entry.record == &JobOptions::FirstStageOptions)
      continue;
    const OptionRecord& record = o.*entry.record;
    for (int k = 1; k <= record.length(); ++k) table(k, entry.column) = record(k);
  }
}
