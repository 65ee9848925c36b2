#pragma once
// The load steps after the derived parameters: the calendar years the
// population holds, the per-age lower bound of resources found through real
// tax calls, and the bounds, point counts and spacing of the pension axes.

#include "core/job.h"
#include "decisions/budget/tax_wrapper.h"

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

// The steps one by one, for tests.
// reference_year and the history and projection years; for a projection from
// reference data also the population size and the years held, read from
// popn_reference.dat.
void read_year_frame(Job& job);

// AgeSchedules column 11 and the widened wealth bound GridOptions element 4;
// `routine` stands in for the taxes library in tests.
void derive_lower_bound_of_resources(Job& job, TaxVarsRoutine* routine = nullptr);

// The two pension-wealth axes (only when PensionOptions element 17 > 0.5),
// given the pension-dimension and employment-option modes of the state space.
void derive_pension_axes(Job& job, int pp_dimension_suppressed, int employment_option_mode);
