#pragma once
// The state of a benefit unit in target column t derived from its state in
// column t + 1 for the backward projection: human capital, wealth net of an
// inheritance received at the age, balances within their caps, business
// wealth, consumption and employment. The status variables are read from the
// period column q and q + 1. Writes column t of the unit's own row and the
// record only, so units run in parallel.

#include <cstdint>

#include "core/job.h"
#include "events/step_records.h"

// record 9 the gross value of a business closed after period q, 10 its
// proceeds after tax, 11 the business wealth at the start of a business
// opened in q + 1, 12 zero. The proceeds of a closed business M: the part up
// to the allowance N0 untaxed, the part up to the second threshold Z at the
// first-band rate and the part above Z at the upper rate.
void load_bu_period_state(Job& job, std::int32_t row, std::int32_t q, std::int32_t t,
                          std::int32_t a, std::int32_t y, std::int32_t n, UnitStepRecord& record,
                          const StateBoundsRecord& bounds);

// After-tax proceeds of a closed business of value M: allowance N0, second
// threshold Z, rate of the first band and rate above Z.
double closed_business_proceeds(double M, double N0, double Z, double first_rate,
                                double upper_rate);
