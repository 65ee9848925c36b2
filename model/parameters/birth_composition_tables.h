#pragma once
// Birth and composition tables: plain copies of demographic tables 31 to 42
// from the year grid, and the leading columns of the birth tables straight
// from the workbook block.

#include "parameters/demographic_source.h"

void copy_birth_and_composition_tables(const DerivationFrame& frame, const DemographicSource& source,
                                       const DerivationWork& work, DerivedParameters& derived);
