#pragma once
#include "core/job.h"
#include "parameters/workbook_tables.h"

// Reads the migration tables and the seven parameter workbooks from the
// base-files directory, has the parameters derived from them and frees the
// workbook tables again. The migration tables, pension_contribution_data and
// health_pair_table stay with the job.
void load_parameter_workbooks(Job& job);

// The workbook tables as read, before the derivation; for tests and for the
// sequence above.
void load_migration(Job& job);
WorkbookTables read_parameter_workbooks(Job& job);
