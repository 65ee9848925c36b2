#pragma once
// The 42 demographic tables on one grid of table ages and years, each
// extended beyond its own years by geometric convergence to its leading
// columns; the mortality coverage check.

#include "core/job.h"
#include "parameters/demographic_source.h"

void build_year_indexed_tables(const Job& job, const DerivationFrame& frame,
                               const DemographicSource& source, DerivationWork& work,
                               DerivedParameters& derived);
