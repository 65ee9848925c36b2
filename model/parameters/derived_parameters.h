#pragma once
// The parameter arrays derived from the workbook tables at every job load: 209
// arrays in 27 families, read directly by the grids, the decisions, the event
// routines, the starting population and the simulation. Table k of a family is
// `Family(k)`, 1-based as everywhere else.
//
// Axes (first index fastest): table age (age first_table_age + i - 1), table
// year (first_table_year + j - 1), lead column (1 the distant past, 2 the
// distant future), model age (ModelOptions element 6 + i - 1), series year
// (first_series_year + j - 1), birth cohort, cohort entry year, child group,
// education state, non-graduate category, health state, year column.
//
// Lifetimes: `pmort_all2` and the two lead-column families live only while the
// derivation runs; the other 184 arrays stay for the job. Every array is
// zero-filled when the batch allocates it, so none is ever read undefined.

#include <array>
#include <cstdint>

#include "core/arrays.h"
#include "parameters/financial_profiles.h"

// N tables of one shape, numbered from 1.
template <typename Table, int N>
struct TableFamily {
  std::array<Table, N> tables;

  Table& operator()(int k) {
    MODEL_BOUNDS_ASSERT(k >= 1 && k <= N);
    return tables[static_cast<std::size_t>(k - 1)];
  }
  const Table& operator()(int k) const {
    MODEL_BOUNDS_ASSERT(k >= 1 && k <= N);
    return tables[static_cast<std::size_t>(k - 1)];
  }
  static constexpr int count() { return N; }
  auto begin() { return tables.begin(); }
  auto end() { return tables.end(); }
  auto begin() const { return tables.begin(); }
  auto end() const { return tables.end(); }
};

// The counts that shape the batch (all set before it runs).
struct DerivedParameterCounts {
  int age_count = 0;
  int birth_cohort_count = 0;
  int health_state_count = 0;
  int child_group_count = 0;
  int table_age_count = 0;
  int table_year_count = 0;
  int series_year_count = 0;
  int cohort_year_count = 0;
  int nongraduate_category_count = 0;
  int financial_series_count = 0;
};

struct DerivedParameters {
  // --- Derivation lifetime (freed before the derivation returns) ---
  // Table age x table year: a partner's death probability blended over the
  // two population groups (a fraction).
  Array2<double> pmort_all2;
  // Table age x lead column, same table order as PartnershipRateTables and
  // BirthRateTables.
  TableFamily<Array2<double>, 14> PartnershipRateLeadTables;
  TableFamily<Array2<double>, 10> BirthRateLeadTables;

  // --- Job lifetime ---
  // Table age x table year. 1-7 separation rates (all couples, subgroup 1,
  // subgroup 0, without children, with children, health below the threshold,
  // at or above it); 8-14 marriage rates of singles in the same order.
  TableFamily<Array2<double>, 14> PartnershipRateTables;
  // Table age x table year: 1 expected adults of a unit by the woman's age;
  // 2, 3 expected children of a single woman's and of a couple's unit.
  TableFamily<Array2<double>, 3> CompositionRateTables;
  // Table age x table year: births of couples (1-5) and singles (6-10) with
  // 0, 1, 2, 3, 4 or more children.
  TableFamily<Array2<double>, 10> BirthRateTables;

  // Destination x origin x year column transition probabilities; state x year
  // column factors (the columns blended between the education transition years).
  Array3<double> EducationTransitionProbabilities;  // table 1
  Array2<double> EducationStateFactors;             // table 2
  // Model age x non-graduate category x value number (first, last year).
  Array3<double> NonGraduateWageProfile;
  // Model age x health state x value number.
  Array3<double> HealthWageProfile;
  // Model age x series year: 1 partner's death probability, 2 annuity factors.
  TableFamily<Array2<double>, 2> AgeYearDemographicProfiles;
  // 1, 2: child group x cohort entry year x 5 x 5 (single, couple women);
  // 3, 4: child group x birth cohort x 5 x 5, for the life-cycle solution.
  TableFamily<Array4<double>, 4> FertilityProbabilities;
  // Unemployment rates: every "Second" table is the second copy of the one
  // after it.
  LabourMarketRates LabourMarketRateProfiles;
  // Series year: 1 risky_r (-999 in years without a value), 2, 3 one plus
  // their items (3 the safe return), 4, 5, 7, 8, 9 the items, 6 price index.
  TableFamily<Vec1<double>, 9> MacroYearSeries;
  // Model age x series year: 1 one adult, 2 couples.
  TableFamily<Array2<double>, 2> TaxResidualProfiles;
  TableFamily<Array2<double>, 4> FinancialAgeYearProfiles;
  // Series year x financial series.
  Array2<double> FinancialYearTable;
  // Model age x health state x education group (3) x 3.
  Array4<double> HealthTransitionFirstTable;  // table 1
  // Model age x health state x health state x 2 years x education group (3).
  Array5<double> HealthTransitionSecondTable;  // table 2
  // Model age x series year. 1-6 employees (singles, couples, single and
  // couple non-graduates, single and couple graduates), 7-12 public
  // employees in that order, 13, 14 the self-employed (singles, couples).
  TableFamily<Array2<double>, 14> WageFactorProfiles;
  // Model age x series year, level then variance of: singles, single
  // graduates, single non-graduates, couples, couple graduates, couple
  // non-graduates.
  TableFamily<Array2<double>, 12> EmployeeWageProfiles;
  TableFamily<Array2<double>, 12> PublicEmployeeWageProfiles;
  // Level and variance of singles, then of couples.
  TableFamily<Array2<double>, 4> SelfEmployedWageProfiles;
  // Series year x 2: log-wage level, its variance.
  TableFamily<Array2<double>, 8> YearWageFactors;
  // Model age x birth cohort: each cohort's diagonal of the age-by-year
  // tables. 1, 2 AgeYearDemographicProfiles 1, 2; 3, 5, ..., 15 the marriage
  // rates 8-14; 4, 6, ..., 16 the separation rates 1-7; 17-19 composition.
  TableFamily<Array2<double>, 19> DecisionDemographicProfiles;
  // 1-6 WageFactorProfiles 1-6; 7, 8 of 13, 14; 9-14 of 7-12.
  TableFamily<Array2<double>, 14> DecisionWageFactors;
  // 1-12 employee, 13-24 public-employee profiles in workbook order (single,
  // single non-graduate, single graduate, couple, couple non-graduate, couple
  // graduate; level, variance); 25-28 the self-employed.
  TableFamily<Array2<double>, 28> DecisionWageProfiles;
  // Model age x 2 parameters.
  Array2<double> SelfEmploymentAgeSexParameters;
  // Series year x 7 age bands.
  Array2<double> CommittedExpenditureBandFactors;

  // Run-wide integers set by the derivation.
  int first_table_year = 0;
  int first_series_year = 0;
  int last_series_year = 0;
  // Row of age a in the table-age arrays: table_age_offset + (a - A0) + 1.
  int table_age_offset = 0;
  // First age, last age, first year, last year of financial tables 15 and 17.
  std::array<int, 8> FinancialAgeYearBounds{};
  DerivedParameterCounts counts;

  bool derivation_arrays_allocated = false;  // pmort_all2 and the lead tables
  bool job_arrays_allocated = false;         // the other 184
};

// Allocates all 209 arrays, zero-filled, at the shapes given by `counts`.
// Stops (an internal fault) when the arrays of an earlier load are still held.
void allocate_derived_parameters(DerivedParameters& derived, const DerivedParameterCounts& counts);
// Frees pmort_all2 and the 24 lead-column tables.
void release_derivation_lifetime_arrays(DerivedParameters& derived);
// Frees the 184 job-lifetime arrays (end of a job, or before a reload).
void release_job_lifetime_arrays(DerivedParameters& derived);
