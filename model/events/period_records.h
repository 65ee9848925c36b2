#pragma once
// The two paths of a benefit unit in the backward projection: the working path
// in the ordinary year columns and the retirement path in the columns above
// the years held T, column R(b) = T - O + b + 1 holding the record of the
// period in which the reference adult is aged b on the path on which the unit
// has taken its pension by that age (O the lower age of the unit's pension
// window). Both routines touch only the given row, so units run in parallel.

#include <cstdint>

#include "core/job.h"

// Opens the retirement path: copies column q + 1 of the row's money and
// decision records into column r + 1 and marks column r + 1 retired.
void copy_bu_period_record(Job& job, std::int32_t row, std::int32_t q, std::int32_t r);

// Adopts the retirement path from age a on: the periods q + 1 .. q + n, n the
// ages after a up to the reference-period age (at most P), take the records
// of R(a + 1) .. R(a + n); `ret` is read one column further on and set in the
// reference period (retirement rules on); `prec` becomes a (flexible pension
// timing).
void copy_bu_period_range(Job& job, std::int32_t row, std::int32_t q, std::int32_t a,
                          std::int32_t O, std::int32_t P);
