/*
 * Works out one adult's history year by year into the tables a replay looks up, and reads a
 * rebuilt household back from the innovation arrays in the same bit form, so the two can be
 * compared with ==.
 */
#include "events/household_history_plan.h"

#include "core/fatal.h"
#include "core/nint.h"
#include "events/demographic_setup.h"
#include "parameters/hh_demog_annual.h"

bool HouseholdHistoryPlan::build(const Job& job, std::int32_t row, std::int32_t period) {
  years_.clear();
  const int n = household_history_length(job, row, period);
  const int offset = job.derived.table_age_offset;
  const OptionRecord& dem = job.options.DemographicOptions;
  // Slots run from age 0, so a highest age of 15 gives 16 slots.
  slots_ = nint(dem(6)) + 1;
  if (slots_ < 1 || slots_ > kMaxChildSlots) return false;
  // One bit per slot: 16 slots give 0xFFFF. The limit of 63 keeps this shift below the width of
  // the type.
  mask_ = (std::uint64_t{1} << slots_) - 1;
  // With a share of 0.5, three children give nint(1.5) = 2 leaving.
  for (int c = 0; c <= slots_; ++c) leaving_[c] = nint(static_cast<double>(c) * dem(5));

  const int table_mode = 0, partner_exit = -1;
  try {
    for (int g = 1 - offset; g <= n; ++g) {
      const HouseholdHistoryYear y = household_history_year(job, row, g);
      Year& plan = years_.emplace_back();
      for (int couple = 0; couple <= 1; ++couple) {
        for (int with_children = 0; with_children <= 1; ++with_children)
          plan.single[couple][with_children] = household_single_probability(
              job, y.age, y.year, y.graduate, y.student, y.health, 1, couple == 1,
              with_children == 1, table_mode, partner_exit);
        for (int k = 0; k <= 4; ++k)
          plan.birth[couple][k] = household_birth_probability(job, y.age, y.year, couple == 1, k);
      }
    }
  } catch (const FatalStop&) {
    // Drops the years already planned, so draws() is 0 after a failure.
    years_.clear();
    return false;
  }
  return true;
}

HouseholdEnd recorded_household(const Job& job, std::int32_t row, int index, int slots) {
  const Innovations& inn = job.innovations;
  HouseholdEnd end;
  end.adults = nint(inn.adults_by_age(row, index));
  // Slot s holds age s - 1, hence the shift; a slot whose count does not round to 1 leaves its bit
  // clear.
  for (int s = 1; s <= slots && s <= HouseholdHistoryPlan::kMaxChildSlots; ++s)
    if (nint(inn.children_by_age(row, index, s)) == 1) end.children |= std::uint64_t{1} << (s - 1);
  return end;
}
