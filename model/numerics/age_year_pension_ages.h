#pragma once
// A person's time coordinates from the age index and the cohort position: the
// age, the calendar year and, on request, the year offsets and the ages of the
// five pension-age schedules of PolicyParameters. Reads job data only; safe on
// parallel threads.

#include <cstdint>

#include "core/job.h"

// The optional outputs; an output left null is neither computed nor written.
struct AgeYearOptionalOutputs {
  std::int32_t* years_since_model_base = nullptr;   // year - ModelOptions 12
  std::int32_t* years_since_policy_base = nullptr;  // year - PolicyParameters 9
  std::int32_t* years_since_first_simulated = nullptr;  // year - SimulationFrameOptions 3
  std::int32_t* state_pension_age = nullptr;        // schedule 1
  std::int32_t* state_pension_age_rule = nullptr;   // 1-7
  std::int32_t* earliest_pension_age = nullptr;     // schedule 2
  std::int32_t* retirement_threshold_regime2 = nullptr;  // schedule 3
  std::int32_t* retirement_threshold_regime3 = nullptr;  // schedule 4
  std::int32_t* latest_pension_age = nullptr;       // schedule 5
  std::int32_t* wage_penalty_age = nullptr;
};

void derive_age_year_and_pension_ages(const Job& job, std::int32_t age_index,
                                      double cohort_position, std::int32_t& age,
                                      std::int32_t& calendar_year,
                                      const AgeYearOptionalOutputs& outputs = {});

// First element of each pension-age schedule in PolicyParameters.
inline constexpr int kStatePensionAgeSchedule = 70;
inline constexpr int kEarliestPensionAgeSchedule = 87;
inline constexpr int kRegime2ThresholdSchedule = 102;
inline constexpr int kRegime3ThresholdSchedule = 117;
inline constexpr int kLatestPensionAgeSchedule = 132;

// The age that the schedule starting at `first_element` gives a cohort born in
// `birth_year`, and the number of the rule that decided it (7: the default).
struct ScheduleAge {
  std::int32_t age;
  std::int32_t rule;
};
ScheduleAge pension_schedule_age(const OptionRecord& policy, int first_element,
                                 std::int32_t birth_year);
