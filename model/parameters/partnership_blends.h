#pragma once
// Survival-weighted partnership tables. Demographic tables k and k + 7
// (k = 3..9, 17..23) give one rate for two population groups whose death rates
// are tables 1 and 2 (per 100,000). Each pair is merged with the weight f of
// the second group among the survivors, which starts at one half at the lowest
// table age and follows the two groups' survival down the ages:
//   f(i, j) = (1 - q2(i-1, p)) f(i-1, p) / (1 - q(i-1, p)),  p = max(j - 1, 1),
//   q(i, j) = f q2(i, j) + (1 - f) q1(i, j),  rate = (1 - f) r1 + f r2,
// with q the population death probability (pmort_all2). The two leading
// columns are followed down the ages the same way, each on its own.

#include "parameters/demographic_source.h"

// First-group demographic table of each PartnershipRateTables member; the
// second group's table is 7 further on.
inline constexpr int kPartnershipFirstGroupTable[14] = {3,  4,  5,  7,  6,  8,  9,
                                                        17, 18, 19, 21, 20, 22, 23};

// The lowest table age: share one half, plain means.
void set_lowest_age_blends(const DerivationFrame& frame, const DemographicSource& source,
                           DerivationWork& work, DerivedParameters& derived);
// Every further age, year by year (each year from the previous year's ages).
void blend_partnership_tables(const DerivationFrame& frame, const DemographicSource& source,
                              DerivationWork& work, DerivedParameters& derived);
