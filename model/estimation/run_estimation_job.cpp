#include "estimation/run_estimation_job.h"

void run_estimation_job(Job& /*job*/) {}
