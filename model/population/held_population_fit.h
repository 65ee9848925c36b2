#pragma once
// Fitting a population held in the store (kept from an earlier simulation of
// the job, or just loaded from a saved reference population) to the frame of
// the simulation about to start: the two projection years, removal of the
// rows that enter after the cross-section year, uprating to the model's price
// year, re-initialisation of each row from its entry period and bounding of
// its money states in that period.

#include "core/job.h"
#include "population/simpop_adj.h"
#include "population/store_services.h"

struct HeldPopulationFit {
  // Rows the population had before unit_count was cut to population_size.
  int loaded_count = 0;
  // Last calendar year the population's data cover.
  int last_year = 0;
};

// What the fitting asks of other subsystems: the state-grid bounds of an age
// (asked only once the frame is set, so a caller can build the grid first)
// and the uprating's inputs (its own state_bounds are filled from
// `state_bounds` when empty).
struct HeldPopulationServices {
  StateBoundsQuery state_bounds;
  UpratingInputs uprating;
};

// Reads and writes the run-wide years of job.settings
// (reference_cross_section_year as the data year, loaded_cross_section_year as
// the saved cross-section year; demographic_projection_start_year and
// evolving_cross_section_year are set) and population.unit_count.
void fit_held_population(Job& job, const HeldPopulationFit& fit,
                         const HeldPopulationServices& services);
