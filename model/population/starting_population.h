#pragma once
// The starting population of a simulation, by one of three roads: the
// population still in memory reset and fitted again (when reuse is allowed),
// a saved reference population of the base files loaded, put in entry-year
// order and fitted, or the starting cross-section of starting_pop.dat read,
// imputed, settled and replicated.

#include "core/job.h"
#include "population/held_population_fit.h"
#include "population/starting_cross_section.h"

// What the set-up asks of other subsystems; empty members take the job's own.
struct StartingPopulationServices {
  // Bounds of an age from the job's state grid, which is built first when the
  // job has none yet (a simulate-only job sets up no grid before it).
  StateBoundsQuery state_bounds;
  MonteCarloEventRoutines monte_carlo;
  UpratingInputs uprating;
};

// The job's own services: grid bounds, the events subsystem's routines and
// the derived price index and pension-state factors.
StartingPopulationServices job_starting_population_services(Job& job);

void initialise_starting_population(Job& job);
void initialise_starting_population(Job& job, const StartingPopulationServices& services);

// The column count of the outcome arrays of a store built from the starting
// cross-section: the years held, plus the retirement alternative of a
// backward step when years back are simulated.
int starting_population_year_span(const Job& job);
