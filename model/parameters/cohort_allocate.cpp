#include "parameters/cohort_allocate.h"

void COHORT_ALLOCATE(Job& /*job*/, const WorkbookTables& /*tables*/) {}
