/*
 * Rebuilds the household history of one row by stepping a single, childless start forward one year
 * at a time. household_history_length first checks the row and the array sizes and gives the last
 * model age index. The loop then passes the state at index i, with that year's circumstances from
 * household_history_year, to HH_DEMOG_ANNUAL and stores the result at i + 1, so the years must run
 * in age order.
 */
#include "events/demographic_setup.h"

#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "numerics/age_year_pension_ages.h"
#include "parameters/hh_demog_annual.h"

int household_history_length(const Job& job, std::int32_t row, std::int32_t period) {
  const PopulationStore& pop = job.population;
  const Innovations& inn = job.innovations;
  const JobOptions& o = job.options;
  if (row < 1 || row > pop.age.extent(1) || period < 1 || period > pop.age.extent(2))
    fatal_stop({"demographic set-up asked for row " + std::to_string(row) + ", column " +
                    std::to_string(period) + " outside the population store (" +
                    std::to_string(pop.age.extent(1)) + " rows, " +
                    std::to_string(pop.age.extent(2)) + " columns)",
                kContactSupport});
  const double A = pop.age(row, period);
  // An age below 0.5 marks a column without a person; the stop comes before anything is written.
  if (A < 0.5) fatal_stop({"problem in call to initialise demographics", kContactSupport});

  const int offset = job.derived.table_age_offset;
  const int n = nint(A - o.ModelOptions(6));
  const int slots = nint(o.DemographicOptions(6)) + 1;
  // At age 23 with a first model age of 20 and an offset of 4, n = 3 and the history ends at index
  // 8. The draws need one column fewer, because the step from i to i + 1 reads draw i.
  const int last_index = n + 1 + offset;
  if (inn.adults_by_age.extent(2) < last_index || inn.children_by_age.extent(3) < slots ||
      inn.children_by_age.extent(2) < last_index || inn.family_event_draws.extent(2) < last_index - 1 ||
      inn.adults_by_age.extent(1) < row)
    fatal_stop({"demographic set-up of row " + std::to_string(row) + " needs table ages 1 to " +
                    std::to_string(last_index) + " and " + std::to_string(slots) +
                    " child slots in the household histories of the innovations",
                kContactSupport});
  return n;
}

HouseholdHistoryYear household_history_year(const Job& job, std::int32_t row, int g) {
  const Innovations& inn = job.innovations;
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  HouseholdHistoryYear y;
  derive_age_year_and_pension_ages(job, g, job.population.bcohort(row), y.age, y.year);
  // Ages between the two bounds are neither student nor graduate.
  y.graduate = sf(91) > 0.5 && y.age >= nint(inn.education_age_bound_2(row)) ? 1 : 0;
  y.student = sf(90) > 0.5 && y.age < nint(inn.education_age_bound_1(row)) ? 1 : 0;
  // Health states are indexed from the first model age, so the earlier table years (g below 1)
  // keep state 1.
  y.health = sf(92) > 0.5 && g >= 1 ? nint(inn.health_state_by_age(row, g)) : 1;
  return y;
}

void initialise_demographics_for_person(Job& job, std::int32_t row, std::int32_t period) {
  Innovations& inn = job.innovations;
  const int n = household_history_length(job, row, period);
  const int offset = job.derived.table_age_offset;
  const int slots = nint(job.options.DemographicOptions(6)) + 1;

  // Single and childless at the first table age.
  for (int s = 1; s <= slots; ++s) inn.children_by_age(row, 1, s) = 0.0;
  inn.adults_by_age(row, 1) = 1.0;

  // Simulation tables; the children of a dissolved couple are dropped. The
  // work vectors are the thread's own, shaped once.
  const int table_mode = 0, partner_exit = -1;
  int child_leaves = 0;
  thread_local Vec1<double> departed, now, next;
  departed.resize(slots);
  now.resize(slots);
  next.resize(slots);
  // With n = 3 and offset 4, g runs from -3 to 3 and fills indexes 2 to 8. With both at 0 the loop
  // does not run and only the start is stored.
  for (int g = 1 - offset; g <= n; ++g) {
    const int i = g + offset;
    const HouseholdHistoryYear y = household_history_year(job, row, g);
    for (int s = 1; s <= slots; ++s) now(s) = inn.children_by_age(row, i, s);
    double next_adults = 0.0, birth = 0.0;
    HH_DEMOG_ANNUAL(job, y.age, y.year, y.graduate, y.student, y.health, 1,
                    inn.adults_by_age(row, i), next_adults, now, next, birth, departed,
                    inn.family_event_draws(row, i), table_mode, partner_exit, child_leaves);
    inn.adults_by_age(row, i + 1) = next_adults;
    for (int s = 1; s <= slots; ++s) inn.children_by_age(row, i + 1, s) = next(s);
  }
}
