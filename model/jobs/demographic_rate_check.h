#pragma once
// The units of the demographic workbook, checked as its tables are loaded:
// tables 1 and 2 hold death rates per 100,000 (100,000 and above is certain
// death), the partnership tables 3-30 and the birth tables 33-42 hold
// probabilities. A value that can only be a units mistake (a probability
// below 0 or above 1 by more than a rounding tolerance, a negative death
// rate, or a cell that is not a number) stops the load naming the workbook,
// table and cell. Tables 31 and 32 (expected children) are not rates.

#include "parameters/workbook_tables.h"

inline constexpr double kProbabilityTolerance = 1e-6;

void check_demographic_rates(const DemographicWorkbookTables& tables);
