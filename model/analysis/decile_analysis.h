#pragma once
// The decile analysis of the population in the store, with its differences
// against a base population and compensating variations.

#include "core/job.h"

void analyse_deciles_against_base(Job& job);
