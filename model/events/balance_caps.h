#pragma once
// The balances a unit carries into year y + 1 after a change of its
// composition, brought back inside the state grid of the next age and the
// pension limits of the job (PensionOptions 39 to 41), and the value items
// OPpenb, PPpenb and the total wealth w2 of year y + 1 recomputed. Only the
// named row is written; arrays not held are passed over.

#include <array>
#include <cstdint>

#include "core/job.h"
#include "events/step_records.h"

// Lower and upper state bounds of one age, dimension k at index k (1..11).
struct AgeBounds {
  std::array<double, 12> L{}, U{};
};
// The next-age part of a unit's StateBoundsRecord.
AgeBounds next_age_bounds(const StateBoundsRecord& record);
// The next-age bounds of an age index from the state grid.
AgeBounds next_age_bounds(const Job& job, int age_idx);
// PensionOptions 17: the pension bounds of a new single are halved.
void halve_single_pension_bounds(const Job& job, AgeBounds& bounds);

// A: the age whose bounds apply; P: the pension receipt age that decides
// before or in receipt; c2 the cp2 offset and t the cp2 cap factor
// (cp2_cap_factors[age index, rule]), read only in the pension cap modes that
// lower a pot by cp2.
struct PensionCapInputs {
  int A = 0, P = 999;
  double c2 = 0.0, t = 0.0;
};
// cp2_cap_factors at an age index and pension-age rule; 0 when the job's
// mode does not lower a pot by cp2 (the table is then not held).
double cp2_cap_factor(const Job& job, int age_idx, int rule);

void cap_pension_items(Job& job, std::int32_t r, std::int32_t y, const PensionCapInputs& in,
                       const AgeBounds& bounds);

// w, cp1, obw, isa and unempins of a row that becomes a single unit.
void clamp_single_unit_balances(Job& job, std::int32_t r, std::int32_t y, const AgeBounds& bounds);

// annuity_factors at an age index and series year index, or a stop naming them.
double annuity_factor_at(const Job& job, int age_idx, int year_idx);

// The annuity factor of year y + 1: the earliest-age factor before receipt
// (A < P'), else the factor of the next age and next calendar year.
double value_item_factor(const Job& job, int A, int P_value, int age_idx, int calendar_year);

// OPpenb, PPpenb and w2 of row r in year y + 1 from its own items.
void set_value_items_and_total_wealth(Job& job, std::int32_t r, std::int32_t y, int A, int P_value,
                                      int age_idx, int calendar_year);
