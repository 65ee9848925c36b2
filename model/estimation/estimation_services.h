#pragma once
// The model runs an estimation makes: a solution of the life-cycle model, the
// uprating of the store (SIMPOP_ADJ), the starting population put back for a
// later simulation, a simulation of the population and the simulated
// moments. The job's own by default; tests put stand-ins in place.

#include <cstdint>
#include <functional>

#include "core/arrays.h"
#include "core/job.h"

struct EstimationServices {
  std::function<void(Job&)> solve_life_cycle_model;
  std::function<void(Job&, int source_year, int target_year, int direction)> uprate_store;
  // The store reset to the starting population the job's first start kept
  // (population/kept_starting_population.h), in the model's prices.
  std::function<void(Job&)> start_population_again;
  std::function<void(Job&)> simulate_population;
  std::function<void(const Job&, Vec1<double>& deviations, std::int32_t iteration,
                     double& sample_rows, Array2<double>* covariance)>
      simulated_moments;
};

EstimationServices estimation_services_of_job();

// One model evaluation at the option values as they stand: solve, reset the
// store to the kept starting population, simulate, and measure the moments
// (with their covariance when asked). Every evaluation so starts from the
// state the job started from, on the same draws: the moments are a function
// of the option values alone. (Simulating the store as the previous
// simulation left it, brought back to the model's prices, stops on a
// population with couples and entrants in the family links, and would make
// each evaluation depend on the one before.)
void evaluate_model_moments(Job& job, const EstimationServices& services,
                            std::int32_t iteration, double& sample_rows,
                            Vec1<double>& deviations, Array2<double>* covariance = nullptr);
