#pragma once
// The split of a benefit unit's spending of one period among its members. A
// member's weight is the logistic function of an index of its age band, the
// unit's education, income share, employment and child composition
// (ConsumptionOptions 4 to 85); weights are normalised over the adults and
// every child. The reference adult's amount goes to cons_ind, a child's into
// its place of child_birth_periods at its age; the partner's is not stored.
// Writes only the given row; safe on parallel threads for distinct units.
//
// A unit without spending (a total of 0) gives every member 0. A child older
// than the oldest child age slot (DemographicOptions 6) has no slot: its
// weight counts but nothing is written for it.

#include <cstdint>

#include "core/job.h"

void compute_individual_consumption(Job& job, std::int32_t row, std::int32_t year_column,
                                    std::int32_t money_column, std::int32_t adult_age,
                                    std::int32_t age_limit, std::int32_t education);

// Child age band 1..6 of a child aged d; adult age band 6..13 of an age.
int child_consumption_band(int d);
int adult_consumption_band(double age);
