#pragma once
// The two ways a workbook table becomes an age-by-year profile over the
// working lifetime, each followed by its fill of the uncovered ages.
//
// Wage-factor tables (`fill_drift_factor_profile`): year y in block column
// y - Y0 + 2; column c - Y0 holds the factor for the years before the table's
// first year c, column c - Y0 + 1 the drift (change of the factor from one age
// to the next along a cohort). Years after the table's last year follow the
// cohort: the previous age's value of the previous year plus this age's drift.
//
// Wage-profile tables (`fill_projected_profile`): year y in block column
// y - Y0. Years before the table continue the straight line through its first
// two years, years after it the straight line through the profile's last two.

#include "core/arrays.h"
#include "parameters/age_year_block.h"
#include "parameters/profile_imputation.h"

void fill_drift_factor_profile(const AgeYearBlockView& block, int k, const ProfileFrame& frame,
                               int kind, ImputationStatus& status, Array2<double>& profile);

// The two message pairs of a variance profile: for a covered year and for a
// projected one. A variance profile stops the job at its first element below
// 1e-7 (or not a number), in the order ages ascending, years ascending.
struct VarianceMessages {
  const char* covered_line1;
  const char* covered_line2;
  const char* projected_line1;
  const char* projected_line2;
};

// Copies and projects table k, then completes the uncovered ages by the level
// fill with `kind`. `variance` is null for a level profile.
void fill_projected_profile(const AgeYearBlockView& block, int k, const ProfileFrame& frame,
                            int kind, ImputationStatus& status, Array2<double>& profile,
                            const VarianceMessages* variance);
