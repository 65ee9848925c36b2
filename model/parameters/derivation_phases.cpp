#include "parameters/derivation_phases.h"

// Not yet built: each fills in place.
void derive_education_transition_tables(DerivationContext& /*context*/) {}
void check_education_transitions(DerivationContext& /*context*/) {}
void derive_financial_year_series(DerivationContext& /*context*/) {}
void derive_working_lifetime_profiles(DerivationContext& /*context*/) {}
void report_imputation_warnings(DerivationContext& /*context*/) {}
void derive_fertility_probabilities(DerivationContext& /*context*/) {}
void run_demographic_test(DerivationContext& /*context*/) {}
