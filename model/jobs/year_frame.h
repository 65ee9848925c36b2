#pragma once
#include "core/job.h"

// The year frame (reference_year, history_years, projection_years; for a
// reference-data projection job population_size and years_held from
// popn_reference.dat), then the per-age lower bound of resources
// (AgeSchedules column 11) through the tax interface and the widened wealth
// bound GridOptions element 4.
void set_year_frame_and_lower_bound_of_resources(Job& job);

// The upper bounds, point counts and spacing of the two pension-wealth axes
// of the state grid (only when PensionOptions element 17 > 0.5), after the
// state-space dimensions.
void set_pension_axes(Job& job);
