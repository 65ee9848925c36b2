#pragma once
// Education transition probabilities by sex and one factor per education state
// and sex, from the education table of "NONGRADUATE PARAMETERS.xls" (42 rows
// by 2 sexes: five blocks of transition rows with the category weight in row
// 6, then the factor denominators and numerators). Categories the job switches
// off are merged into their neighbours before the tables are built, and every
// origin column must sum to 1.

#include <array>

#include "core/arrays.h"
#include "core/option_record.h"

// transitions(destination, origin, sex): (n + 1) x (n + 1) x 2;
// factors(state, sex): (n + 1) x 2; n = the number of non-graduate categories.
// The column sums are tested afterwards by check_education_transitions.
void derive_education_transitions(const std::array<double, 84>& education_table,
                                  const OptionRecord& EducationOptions, Array3<double>& transitions,
                                  Array2<double>& factors);

// Stops at the first origin column of the job's states whose probabilities do
// not sum to 1 within 0.00001 (a sum that is not a number included).
void check_education_transitions(const Array3<double>& transitions,
                                 const OptionRecord& EducationOptions);
