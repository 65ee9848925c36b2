#pragma once
#include "core/job.h"
#include "parameters/workbook_tables.h"

// Derives the job's parameter arrays (job.derived) from the tables of the
// parameter workbooks. Keeps no reference to `tables`: the loader frees them
// as soon as this returns.
void COHORT_ALLOCATE(Job& job, const WorkbookTables& tables);
