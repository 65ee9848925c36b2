/*
 * Runs an estimation from start to end through two bundles of callables: services for the model
 * runs, steps for the work around them. One Job goes down the whole chain and carries the
 * switches, the options, the innovations and the population store, so each call works on what the
 * earlier ones left there. The two overloads of run_estimation_job differ only in who supplies the
 * bundles.
 */
#include "estimation/run_estimation_job.h"

#include "analysis/run_population_analyses.h"
#include "core/nint.h"
#include "estimation/two_stage_estimation.h"
#include "innovations/innovations.h"
#include "population/kept_starting_population.h"
#include "population/population_store.h"
#include "population/starting_population.h"

EstimationJobSteps estimation_job_steps(const EstimationServices& services) {
  EstimationJobSteps s;
  s.init_innovations = init_simulation_innovations;
  s.starting_population = [](Job& job) { initialise_starting_population(job); };
  // services is copied into the lambda, so the step stays callable after the caller's object is
  // gone.
  s.two_stage_estimation = [services](Job& job) { run_two_stage_estimation(job, 1, 1, services); };
  s.calibration_analyses = [](Job& job) { run_calibration_analyses(job); };
  s.save_and_release_innovations = [](Job& job) {
    save_and_release_innovations(job, job.settings.population_size);
  };
  s.release_population = deallocate_population_characteristics;
  return s;
}

void run_estimation_job(Job& job) {
  const EstimationServices services = estimation_services_of_job();
  run_estimation_job(job, services, estimation_job_steps(services));
}

void run_estimation_job(Job& job, const EstimationServices& services,
                        const EstimationJobSteps& steps) {
  JobSettings& s = job.settings;
  const JobOptions& o = job.options;
  s.save_grids_flag = 0;
  s.save_output_flag = 0;
  s.progress_messages_on = 0;
  steps.init_innovations(job);
  // Every simulation starts from the population this start builds.
  keep_starting_population_for_reruns(job);
  steps.starting_population(job);
  const int model_year = nint(o.ModelOptions(12)), output_year = nint(o.SimulationFrameOptions(8));
  services.uprate_store(job, model_year, output_year, -1);
  job.console().line("completed loading in data and innovations");

  steps.two_stage_estimation(job);

  if (o.ModelOptions(63) < 0.5) {
    s.save_grids_flag = 1;
    if (o.ModelOptions(59) < 0.5) s.save_output_flag = 1;
    services.solve_life_cycle_model(job);
    // The store still holds the estimation's last simulation; the final one has to begin from the
    // kept starting population instead.
    services.start_population_again(job);
    services.simulate_population(job);
  }
  end_reruns(job);
  // The analyses come before the releases because they read the store that release_population
  // empties.
  steps.calibration_analyses(job);
  steps.save_and_release_innovations(job);
  steps.release_population(job);
}
