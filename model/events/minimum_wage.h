#pragma once
// The minimum hourly wage of an age in a calendar year: the factor of the
// age's band (EmploymentOptions 43 to 46, bands ending below the ages of
// elements 38, 39 and 40) times the band's column of FinancialYearTable.

#include <cstdint>

#include "core/job.h"

double minimum_hourly_wage(const Job& job, std::int32_t age, std::int32_t calendar_year);
