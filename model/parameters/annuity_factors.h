#pragma once
// The partner's death probability on the model's ages and series years, and
// the annuity factors: the price at each age and year of a pension annuity of
// one unit a year.

#include "core/job.h"
#include "parameters/derivation_frame.h"

// AgeYearDemographicProfiles 1 from pmort_all2 (ages and years outside the
// blended table keep 0).
void copy_partner_death_probabilities(const DerivationFrame& frame, DerivedParameters& derived);

// AgeYearDemographicProfiles 2. Single life, with q the partner death
// probability, rho = (1 + g)/(1 + r) and terminal row x (the last paid age):
//   A(x) = 1,  A(i, y) = 1 + rho (1 - q(i, y)) A(i + 1, y + 1)   (q = 0 fixed term),
// below the lowest pension age A(i, y) = A(i + 1, y + 1). With weight w the
// last-survivor factor S of a couple whose partners share q is blended in,
//   (1 - D(i)) S(i) = (1 - D(i)) + rho (1 - D(i + 1)) S(i + 1),  S(x) = 1,
// D being the probability that both have died since the age up to which both
// live for certain. Finally every factor carries the loading.
void derive_annuity_factors(const Job& job, const DerivationFrame& frame,
                            DerivedParameters& derived);
