#pragma once
// The estimation job: one population and its innovations, the two-stage
// estimation with every solution and simulation quiet (no grid files, no
// saved population, no progress lines), then, unless ModelOptions element 63
// is 0.5 or more, one more solution (with its grid files) and simulation (with
// its saved population unless element 59 is 0.5 or more) at the estimate, the
// calibration analyses on the population the job ends with, and the release
// of the innovations and the store.

#include <functional>

#include "core/job.h"
#include "estimation/estimation_services.h"

// What the job calls besides the model runs of the estimation; the job's own
// by default, tests put recording steps in their place.
struct EstimationJobSteps {
  std::function<void(Job&)> init_innovations;
  std::function<void(Job&)> starting_population;
  std::function<void(Job&)> two_stage_estimation;
  std::function<void(Job&)> calibration_analyses;
  std::function<void(Job&)> save_and_release_innovations;
  std::function<void(Job&)> release_population;
};
EstimationJobSteps estimation_job_steps(const EstimationServices& services);

void run_estimation_job(Job& job);
void run_estimation_job(Job& job, const EstimationServices& services,
                        const EstimationJobSteps& steps);
