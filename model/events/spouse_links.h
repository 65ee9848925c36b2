#pragma once
// Couples in the population store: the partner of an adult in a year is the
// other row with the same unit identifier (NINT(ben_unit)); the reference
// adult is the row whose psnno is that identifier; spouse_link names the
// partner in both directions.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/job.h"

// Rows 1..row_limit of one year column, ordered by unit identifier and row:
// built once per column (a sort, O(N log N)), it holds the answer of every
// row within the limit (the lowest other row of its group), and finds that of
// a row beyond the limit by a binary search. Queries only read it and run on
// parallel threads.
class SpouseIndex {
 public:
  void build(const PopulationStore& p, std::int32_t period, std::int32_t row_limit);
  // The lowest-numbered row other than `row` among rows 1..row_limit whose
  // identifier is that of `row`, else row_limit + 1.
  std::int32_t find(const PopulationStore& p, std::int32_t row) const;
  std::int32_t period() const { return period_; }
  std::int32_t row_limit() const { return row_limit_; }

 private:
  std::int32_t period_ = 0, row_limit_ = 0;
  std::vector<std::pair<long long, std::int32_t>> entries_;  // (identifier, row)
  std::vector<std::int32_t> partner_;                        // by row - 1, within the limit
};

// The partner of `row` in `period` among rows 1..row_limit, by a scan in row
// order. Without a partner: not_found (when given) is 1 and found_row is
// row_limit + 1; without the flag the run stops.
void SPOUSE_FIND(const Job& job, std::int32_t period, std::int32_t row, std::int32_t& found_row,
                 std::int32_t row_limit, std::int32_t* not_found = nullptr);
// The same answer from an index built on the same column and row limit.
void SPOUSE_FIND(const Job& job, const SpouseIndex& index, std::int32_t row,
                 std::int32_t& found_row, std::int32_t* not_found = nullptr);

// Links rows a and b as a couple in column t: the reference adult (b when its
// human capital is strictly larger, else a), the region of the reference
// adult, and the two adults' pots, entitlements and balances merged within the
// state bounds of the reference adult's age. Main thread only.
void link_couple(Job& job, std::int32_t row_a, std::int32_t row_b, std::int32_t t);

// In the reference period, for the reference adult of every couple: the
// partner past pension receipt (or, both alike, the retired one) becomes the
// reference adult, and the other's receipt age and retirement status follow
// it. Main thread only.
void harmonise_couple_attributes(Job& job);

// earliest_pension_age when retirement follows pension take-up
// (EmploymentOptions 12), else NINT(EmploymentOptions 9).
int earliest_retirement_age(const Job& job);
