#pragma once
// The derivation run behind COHORT_ALLOCATE, on views of the workbook tables.

#include "parameters/derivation_context.h"

void derive_parameters(Job& job, const DerivationInputs& inputs);
