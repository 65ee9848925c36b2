#pragma once
// A couple of year y that is not a couple in year y + 1: widowhood (the
// reference adult survives, or the partner survives and takes the balances
// over), separation (shares of each balance to the partner), or both partners
// dead (bequest to the children). The survivors' retirement status, pension
// items, caps and value items, the new single's human capital and the
// children's consumption histories follow. Writes both rows and, with both
// dead, heirs: run it in the serial pass after the parallel loop.

#include <cstdint>
#include <functional>

#include "core/job.h"
#include "events/step_records.h"

// What the wage routine of the wage events takes for the human capital of a
// new single without the estimated wage equations.
struct NewSingleWageInputs {
  std::int32_t row = 0, year_column = 0, age = 0, calendar_year = 0, education = 0;
  double semp = 0.0, pubsec = 0.0, adults_now = 1.0, adults_next = 1.0, humcap = 0.0, shock = 0.0;
};
// Returns the next year's human capital.
using WageFromProfiles = std::function<double(Job&, const NewSingleWageInputs&)>;

// The arguments of the unit's closing: the reference adult's age, calendar
// year, latest pension age and pension-age rule code in year y, and the
// state bounds of the simulated age.
struct UnitCloseArguments {
  std::int32_t age = 0, calendar_year = 0, latest_pension_age = 0, pension_rule_code = 0;
  StateBoundsRecord bounds{};
};

void split_unit(Job& job, std::int32_t r, std::int32_t s, std::int32_t y,
                const UnitCloseArguments& args, Array2<std::int32_t>& forward_projection_flags,
                const WageFromProfiles& wage_from_profiles);

// The stop of a survivor absent next year whose emigration age is not its next age.
[[noreturn]] void marital_transition_discrepancy();
