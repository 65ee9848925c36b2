#pragma once
// The phases of the derivation in the driver's order, beside those declared
// with their own tables (base tables, year grid, blends, annuities, cohort
// views).

#include "parameters/derivation_context.h"

// Education transition probabilities and factors, and their check.
void derive_education_transition_tables(DerivationContext& context);
void check_education_transitions(DerivationContext& context);
// The per-year series of the financial workbook.
void derive_financial_year_series(DerivationContext& context);
// The profiles of the six profile workbooks over the working lifetime.
void derive_working_lifetime_profiles(DerivationContext& context);
void report_imputation_warnings(DerivationContext& context);
// Fertility probabilities by child group: computed, or read from the cache.
void derive_fertility_probabilities(DerivationContext& context);
// Writes the demographic test tables and ends the program.
void run_demographic_test(DerivationContext& context);
