#pragma once
// The nearest permitted pair of health states, and the annuity flags of an age.
// Both read job data only and run on parallel threads.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

// health_pair_table: h^2 rows and 2 columns, row (j - 1) h + m for the pair of
// states (m, j); column 1 up to the threshold age (HealthOptions 7), column 2
// above it; a cell above 0.5 is permitted. h is HealthOptions 1 rounded.
// The ordinal, counted from 1 among the permitted cells of the column, of the
// permitted cell nearest to (m_target, j_target); a distance across the
// threshold state (HealthOptions 12) counts ten times.
void find_nearest_active_cell(const Job& job, const Array2<double>& health_pair_table,
                              std::int32_t age, std::int32_t j_target, std::int32_t m_target,
                              std::int32_t& ordinal);

// The two flags of the pension-annuity option (PensionOptions 156 to 158).
void get_policy_switch_flags(const Job& job, std::int32_t age, std::int32_t& first_flag,
                             std::int32_t& second_flag);
