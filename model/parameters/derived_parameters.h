#pragma once
// The parameter arrays derived from the workbook tables at every job load and
// kept for the job.

#include <array>

#include "core/arrays.h"

struct DerivedParameters {
  // By model age and series year: 1 the partner's death probability,
  // 2 the annuity factors.
  std::array<Array2<double>, 2> AgeYearDemographicProfiles;
};
