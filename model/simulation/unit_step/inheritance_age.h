#pragma once
// The age at which a unit that holds too much wealth at the youngest age of
// the backward projection receives its first inheritance: the first age when
// the unit was at most one year older in the reference period; else the age
// of its lowest wealth between the youngest age and the reference period when
// that is the year before the reference period; else an age drawn from the
// inheritance-age profile over the ages from the lowest-wealth age to the year
// before the reference period, with the row's uniform draw of the health
// innovations. Reads and writes the row only: safe on parallel threads.

#include <cstdint>

#include "core/job.h"

// Row `row` at the youngest age in period column `column`; `profile` is
// indexed by age index. Writes `inherit_age`(row, 1).
void choose_inheritance_age(Job& job, std::int32_t row, std::int32_t column,
                            const Vec1<double>& profile);

// The age of the profile draw over ages first..last (first age of the life
// course `first_age`) for the uniform draw u. The total weight is a whole
// number, truncated after each addition; when it is 0 no age carries weight
// and `first` (the age of lowest wealth) is taken.
int draw_inheritance_age(const Vec1<double>& profile, int first_age, int first, int last, double u);
