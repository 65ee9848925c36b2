/*
 * Connects the estimation to the job's real model routines and runs them in the one order an
 * evaluation needs. The routines communicate through the job, which each of them receives, while
 * the deviations, sample rows and covariance come back through the arguments of the last call.
 */
#include "estimation/estimation_services.h"

#include "core/nint.h"
#include "decisions/solution/solve_life_cycle_model.h"
#include "estimation/simulated_moments.h"
#include "population/kept_starting_population.h"
#include "population/simpop_adj.h"
#include "population/starting_population.h"
#include "simulation/driver/sim_population.h"

EstimationServices estimation_services_of_job() {
  EstimationServices s;
  s.solve_life_cycle_model = [](Job& job) { solve_life_cycle_model(job); };
  s.uprate_store = [](Job& job, int source_year, int target_year, int direction) {
    const StartingPopulationServices own = job_starting_population_services(job);
    UpratingInputs inputs = own.uprating;
    // State bounds already in the uprating inputs take precedence; the job's own fill in only when
    // there are none.
    if (!inputs.state_bounds) inputs.state_bounds = own.state_bounds;
    SIMPOP_ADJ(job, inputs, source_year, target_year, direction);
  };
  s.start_population_again = [](Job& job) {
    start_from_kept_population(job, [](Job& j) { initialise_starting_population(j); });
  };
  s.simulate_population = [](Job& job) { SIM_POPULATION(job); };
  s.simulated_moments = EVAL_EST1;
  return s;
}

void evaluate_model_moments(Job& job, const EstimationServices& services,
                            std::int32_t iteration, double& sample_rows,
                            Vec1<double>& deviations, Array2<double>* covariance) {
  // The moments come last because they measure the population that the simulation leaves in the
  // job.
  services.solve_life_cycle_model(job);
  services.start_population_again(job);
  services.simulate_population(job);
  services.simulated_moments(job, deviations, iteration, sample_rows, covariance);
}
