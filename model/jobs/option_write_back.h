#pragma once
#include "core/job.h"

// Copies the adjusted option records back into their job-table columns, so the
// table shows what the job ran with. ModelOptions and FirstStageOptions keep
// the workbook's values.
void store_options_in_job_table(Job& job);
