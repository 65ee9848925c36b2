#include "jobs/warnings_report.h"

void report_option_warnings(Job& /*job*/) {}
