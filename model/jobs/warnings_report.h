#pragma once
#include "core/job.h"

// Writes the catalogue text of every code in the job's warning log, in order.
void report_option_warnings(Job& job);
