#pragma once
// The derivation run behind COHORT_ALLOCATE, on views of the workbook tables.

#include "parameters/derivation_context.h"

void derive_parameters(Job& job, const DerivationInputs& inputs);

// Whether the derivation builds the per-year series (the price index among
// them) and the working-lifetime profiles: not for a fertility-preparation job.
bool derives_year_series(const JobOptions& options);
