#pragma once
// What the expectations of an age read besides the option records: the job's
// run-wide ages and state-space settings, the derived tables of the parameter
// derivation, and the period state of the age and cell being prepared. The
// tables are held by pointer so that a job hands over the tables it derived
// without copying them; a table a rule needs and the job did not provide stops
// the run with its name.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

struct ExpectationSettings {
  int child_group_count = 0;             // NK
  int earliest_pension_take_up_age = 0;  // E
  int latest_pension_take_up_age = 0;    // Lt
  int wage_discontinuity_age = 0;
  int earliest_state_pension_age = 0;
  int pension_rights_mode = 0;  // 0 none, 1 accrue throughout, 2 up to Lt
  int pension_pots_merged = 0;
  int employment_option_mode = 0;
  int health_state_count = 0;         // h
  int nodes_per_outcome_working = 1;  // evaluation points per out-turn up to Emax
  int nodes_per_outcome_later = 1;    // and above it
  int first_series_year = 0;          // calendar year of element 1 of the education series
  // First and last years of the two year columns of the wage-profile tables.
  int non_graduate_profile_first_year = 0, non_graduate_profile_last_year = 0;
  int health_profile_first_year = 0, health_profile_last_year = 0;
  // Calendar years of the two reference columns of health_transition_table.
  int health_transition_first_year = 0, health_transition_last_year = 0;
  // h^2 x 2, entry above 0.5 = permitted pair (column 1 up to HealthOptions 7).
  const Array2<double>* health_pair_table = nullptr;
};

// The settings the job load leaves in JobSettings; the others keep their
// defaults until the job provides them.
ExpectationSettings expectation_settings_from_job(const Job& job);

// Tables of the parameter derivation, period x birth cohort unless stated.
struct ExpectationDerivedTables {
  const Array2<double>* expected_children_couple = nullptr;
  const Array2<double>* expected_children_single = nullptr;
  const Array2<double>* expected_adults = nullptr;
  const Array2<double>* single_to_couple_rate_all = nullptr;
  const Array2<double>* single_to_couple_rate_nongraduate = nullptr;
  const Array2<double>* single_to_couple_rate_graduate = nullptr;
  const Array2<double>* single_to_couple_rate_healthy = nullptr;
  const Array2<double>* single_to_couple_rate_unhealthy = nullptr;
  const Array2<double>* single_to_couple_rate_with_children = nullptr;
  const Array2<double>* single_to_couple_rate_without_children = nullptr;
  const Array2<double>* couple_to_single_rate_all = nullptr;
  const Array2<double>* couple_to_single_rate_nongraduate = nullptr;
  const Array2<double>* couple_to_single_rate_graduate = nullptr;
  const Array2<double>* couple_to_single_rate_healthy = nullptr;
  const Array2<double>* couple_to_single_rate_unhealthy = nullptr;
  const Array2<double>* couple_to_single_rate_with_children = nullptr;
  const Array2<double>* couple_to_single_rate_without_children = nullptr;
  const Array2<double>* couple_end_rate = nullptr;
  // (age row, category or health state, year column 1..2).
  const Array3<double>* non_graduate_wage_profile = nullptr;
  const Array3<double>* health_wage_profile = nullptr;
  // By calendar year, element 1 = first_series_year.
  const Vec1<double>* education_series_graduates = nullptr;
  const Vec1<double>* education_series_nongraduates = nullptr;
  // Unnormalised probabilities of births when a child group is born, for
  // singles and couples: (group, birth cohort, child-count state 1..5, births + 1).
  const Array4<double>* fertility_single = nullptr;
  const Array4<double>* fertility_couple = nullptr;
  // (period, next state, current state, reference column 1..2, education group 1..3).
  const Array5<double>* health_transition_table = nullptr;
  // (period, state, education group 1..3, layer 1..3): unconditional probabilities.
  const Array4<double>* health_state_table = nullptr;
  // (period, current self-employment value + 1): probability of self-employment.
  const Array2<double>* self_employment_age_sex_parameters = nullptr;
  // Unemployment rates by period of adult 1 and adult 2: general, graduate,
  // (period, non-graduate category) and (period, health state).
  const Vec1<double>* unemployment_rate_profile = nullptr;
  const Vec1<double>* unemployment_rate_profile_2 = nullptr;
  const Vec1<double>* unemployment_rate_graduate = nullptr;
  const Vec1<double>* unemployment_rate_graduate_2 = nullptr;
  const Array2<double>* unemployment_rate_nongraduate = nullptr;
  const Array2<double>* unemployment_rate_nongraduate_2 = nullptr;
  const Array2<double>* unemployment_rate_by_health = nullptr;
  const Array2<double>* unemployment_rate_by_health_2 = nullptr;
};

// The tables of the job's derived parameters: the cohort views of the
// demographic rates, the wage profiles, the solution's fertility tables, the
// health tables, the self-employment parameters and the age-only unemployment
// rates. Tables the job has not allocated (or left empty) stay null, and so do
// the education series, which the derivation does not build.
ExpectationDerivedTables expectation_derived_tables_from_job(const Job& job);

// Element (row, column) of a derived table; a missing table or an index
// outside it stops the run naming the table and the index.
double derived_table_value(const Array2<double>* table, const char* name, std::int64_t row,
                           std::int64_t column);
double derived_table_value(const Array3<double>* table, const char* name, std::int64_t i,
                           std::int64_t j, std::int64_t k);
double derived_table_value(const Vec1<double>* table, const char* name, std::int64_t i);
double derived_table_value(const Array4<double>* table, const char* name, std::int64_t i,
                           std::int64_t j, std::int64_t k, std::int64_t l);
double derived_table_value(const Array5<double>* table, const char* name, std::int64_t i,
                           std::int64_t j, std::int64_t k, std::int64_t l, std::int64_t m);

// The age and cell being prepared: period index, age, calendar year and the
// pension ages of the cell's cohort.
struct PeriodState {
  int period = 0;
  int age = 0;
  int year = 0;
  int cohort_state_pension_age = 0;
  int cohort_earliest_pension_age = 0;
};

// The period state of age index `period` for a cohort position (0 when the
// run has one birth cohort).
PeriodState derive_period_state(const Job& job, int period, double cohort_position);
