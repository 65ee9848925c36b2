#include "jobs/run_job.h"

#include "analysis/run_population_analyses.h"
#include "decisions/expectations/age_expectations.h"
#include "decisions/grid/axes_su.h"
#include "decisions/solution/solve_life_cycle_model.h"
#include "estimation/run_estimation_job.h"
#include "experiments/budget_search.h"
#include "experiments/general_equilibrium.h"
#include "experiments/intertemporal_elasticities.h"
#include "experiments/tax_tests.h"
#include "innovations/innovations.h"
#include "population/population_store.h"
#include "population/starting_population.h"
#include "simulation/sim_population.h"
#include "simulation/static_analysis.h"

JobKind choose_job_kind(const JobOptions& o) {
  if (o.ModelOptions(30) > 0.5) return JobKind::kReferenceDataProjection;
  if (o.AnalysisOptions(52) > 0.1) return JobKind::kTaxTest1;
  if (o.AnalysisOptions(53) > 0.1) return JobKind::kTaxTest2;
  if (o.ModelOptions(31) > 0.5) return JobKind::kFertilityCache;
  if (o.EstimationOptions(1) > 0.1) return JobKind::kEstimation;
  if (o.ModelOptions(70) > 0.1) return JobKind::kIntertemporalElasticities;
  if (o.ModelOptions(71) > 0.1) return JobKind::kBudgetBalanceSearch;
  if (o.ModelOptions(40) > 0.1) return JobKind::kSimulateOnly;
  if (o.EconomyOptions(7) > 0.1) return JobKind::kGeneralEquilibrium;
  return JobKind::kSolveAndOrSimulate;
}

namespace {

// The job's state grid, with every age's expectation set-up checked against
// it, so that a job the solver cannot serve is refused before any work.
void set_up_state_grid(Job& job) {
  AXES_SU(job);
  check_expectations_against_grid(job, job.state_grid);
}

void simulate(Job& job) {
  init_simulation_innovations(job);
  initialise_starting_population(job);
  SIM_POPULATION(job);
  save_and_release_innovations(job, job.settings.population_size);
}

void solve_and_or_simulate(Job& job) {
  const JobOptions& o = job.options;
  set_up_state_grid(job);
  if (o.ModelOptions(28) > 0.1 && job.settings.uses_solved_decisions == 1)
    solve_life_cycle_model(job);
  if (o.ModelOptions(29) > 0.5) {
    simulate(job);
  } else if (grid_solution_in_memory(job)) {
    release_grid_solution(job);
  }
  run_population_analyses(job);
}

}  // namespace

void run_job(Job& job) {
  switch (choose_job_kind(job.options)) {
    case JobKind::kReferenceDataProjection:
      set_up_state_grid(job);
      STATIC_ANALYSIS(job);
      save_and_release_innovations(job, job.settings.population_size);
      run_population_analyses(job);
      break;
    case JobKind::kTaxTest1:
      run_tax_test1(job);
      break;
    case JobKind::kTaxTest2:
      run_tax_test2(job);
      break;
    case JobKind::kFertilityCache:
      break;  // its work was done while the job was loaded
    case JobKind::kEstimation:
      set_up_state_grid(job);
      run_estimation_job(job);
      break;
    case JobKind::kIntertemporalElasticities:
      set_up_state_grid(job);
      compute_intertemporal_elasticities(job);
      break;
    case JobKind::kBudgetBalanceSearch:
      set_up_state_grid(job);
      budget_search(job);
      break;
    case JobKind::kSimulateOnly:
      simulate(job);
      run_population_analyses(job);
      break;
    case JobKind::kGeneralEquilibrium:
      set_up_state_grid(job);
      if (job.options.ModelOptions(28) > 0.1) solve_general_equilibrium(job);
      run_population_analyses(job);
      break;
    case JobKind::kSolveAndOrSimulate:
      solve_and_or_simulate(job);
      break;
  }
  if (population_in_memory(job)) deallocate_population_characteristics(job);
}
