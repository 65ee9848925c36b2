#pragma once
// The model runs an estimation makes: a solution of the life-cycle model, the
// uprating of the store (SIMPOP_ADJ), a simulation of the population and the
// simulated moments. The job's own by default; tests put stand-ins in place.

#include <cstdint>
#include <functional>

#include "core/arrays.h"
#include "core/job.h"

struct EstimationServices {
  std::function<void(Job&)> solve_life_cycle_model;
  std::function<void(Job&, int source_year, int target_year, int direction)> uprate_store;
  std::function<void(Job&)> simulate_population;
  std::function<void(const Job&, Vec1<double>& deviations, std::int32_t iteration,
                     double& sample_rows, Array2<double>* covariance)>
      simulated_moments;
};

EstimationServices estimation_services_of_job();

// One model evaluation at the option values as they stand: solve, bring the
// store from the prices of the saved output (SimulationFrameOptions element
// 8) back to the model's (ModelOptions element 12), simulate, and measure the
// moments (with their covariance when asked).
void evaluate_model_moments(Job& job, const EstimationServices& services,
                            std::int32_t iteration, double& sample_rows,
                            Vec1<double>& deviations, Array2<double>* covariance = nullptr);
