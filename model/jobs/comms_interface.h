#pragma once
// The model's only door to the workbook library. A workbook error becomes a
// fatal stop with the library's lines.

#include <string>

#include "core/job.h"
#include "parameters/workbook_tables.h"

// Reads the job workbook into the job table and the workbook's names and
// settings; returns the mode copy as the library leaves it, and the job
// settings vector.
struct ModelParamsCall {
  int load_mode_copy = 0;
  std::array<int, 14> job_settings{};
};
ModelParamsCall load_model_params(Job& job, const std::string& job_file_name, int load_mode);

// Sets up the job's directories into run.job_directory and run.grids_directory.
void save_job_files(Job& job, int load_mode_copy, const std::string& job_file_name);

// Fills job.migration, created with these counts.
void load_migration_tables(Job& job, int regions, int immigration_years, int emigration_years,
                           int origin_types);

// The parameter workbooks whose bounds come alone (the financial workbook also
// gives the row count of its yearly-series table).
enum class ParameterWorkbook { kDemographic, kSelfEmployment, kEmployee, kPublicEmployee,
                               kNonGraduate, kHealth };
void load_workbook_bounds(Job& job, ParameterWorkbook workbook, TableBounds& bounds);
void load_financial_bounds(Job& job, TableBounds& bounds, int& yearly_series_rows);

// Fill the tables created from the bounds (the financial call also fills
// job.pension_contribution_data, the health call job.health_pair_table).
void load_demographic_tables(Job& job, DemographicWorkbookTables& tables);
void load_financial_tables(Job& job, FinancialWorkbookTables& tables);
void load_profile_tables(Job& job, ParameterWorkbook workbook, ProfileWorkbookTables& tables);
void load_non_graduate_tables(Job& job, NonGraduateWorkbookTables& tables);
void load_health_tables(Job& job, HealthWorkbookTables& tables);
