#pragma once
#include "core/job.h"

// Writes the catalogue text of every code in the job's warning log, in log
// order, each followed by the line of its option's place in this project's
// job workbook (the catalogue quotes another layout's cells) and with the
// accuracy warning when the value function met very small values. Writes
// nothing for an empty log; changes nothing.
void report_option_warnings(Job& job);
