#pragma once
// Education transition probabilities and one factor per education state, for
// each of the two year columns of the education table of "NONGRADUATE
// PARAMETERS.xls" (42 rows by 2 columns: five blocks of transition rows with
// the category weight in row 6, then the factor denominators and numerators).
// Each column is built by the same rules; the cross-section projection blends
// the two between `education_transition_years`, the column labels of the
// table, so that with the labels 1 and 2 the loader reads, the second column
// holds in every simulated year. Categories the job switches off are merged
// into their neighbours before the tables are built, and every origin column
// must sum to 1.

#include <array>

#include "core/arrays.h"
#include "core/option_record.h"

// transitions(destination, origin, year column): (n + 1) x (n + 1) x 2;
// factors(state, year column): (n + 1) x 2; n = the number of non-graduate categories.
// The column sums are tested afterwards by check_education_transitions.
void derive_education_transitions(const std::array<double, 84>& education_table,
                                  const OptionRecord& EducationOptions, Array3<double>& transitions,
                                  Array2<double>& factors);

// Stops at the first origin column of the job's states whose probabilities do
// not sum to 1 within 0.00001 (a sum that is not a number included).
void check_education_transitions(const Array3<double>& transitions,
                                 const OptionRecord& EducationOptions);
