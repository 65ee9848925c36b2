#pragma once
#include "core/job.h"

// Creates every option record, schedule and the tax schedule table and fills
// them from their job-table columns; sets age_count.
void create_option_records(Job& job);
// Sets age_count from ModelOptions elements 6 and 7 and cuts the per-age
// schedules from the job table (refused when the ages exceed the table's rows).
void create_age_schedules(Job& job);
// Releases what the job loop frees right after a job: everything but
// ModelOptions and the warning log, which the report still reads.
void release_job_records(Job& job);
// Releases, before a comparison job is loaded over the current one, what the
// current job's load created: everything release_job_records frees but the
// job table (already holding the comparison job) and the state grid (rebuilt
// by the grid set-up), and ModelOptions with it. The warning log is created
// afresh by the option rules.
void release_records_for_reload(Job& job);
