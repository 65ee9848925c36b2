#pragma once
// The phases of the derivation that read the workbook tables through their
// own views, in the driver's order; each adapts the loaded tables and the
// derived arrays to the routines of its step.

#include "parameters/derivation_context.h"

// Education transition probabilities and factors, then their check.
void derive_education_tables(DerivationContext& context);
// The per-year series of the financial workbook.
void derive_year_series(DerivationContext& context);
// The profiles of the six profile workbooks over the working lifetime.
void derive_profiles(DerivationContext& context);
void report_profile_imputations(DerivationContext& context);
// Fertility probabilities by child group: computed, or read from the cache.
void derive_fertility_probabilities(DerivationContext& context);
// Writes the demographic test tables and ends the program.
void run_demographic_test(DerivationContext& context);
