#pragma once
// Default values of population rows, from a first year column to the last
// year held.

#include <optional>

#include "core/job.h"
#include "population/store_services.h"

// Modes: 3 a fresh row; 2 a restart from year column e (keeps its state and
// stocks in e, loses later states and life events after its age in e); 1 clears
// outcomes and stocks from e; 0 and any other value clear outcomes from e and
// stocks from e + 1. The range is `single_row` when given, else rows
// 1..`row_count`; columns `first_year` (1 when absent) to `years_held`.
// Modes other than 3 ask `cohort_ages` (the job's own age-and-pension-age
// utility when empty) for the row's age, year and pensionable age; mode 3
// reads nothing of the rows.
void initialise_simulated_characteristics(Job& job, int mode, std::optional<int> row_count,
                                          std::optional<int> single_row = std::nullopt,
                                          std::optional<int> first_year = std::nullopt,
                                          const CohortPensionAgeQuery& cohort_ages = {});
