/*
 * Turns the options of a loaded job into a fixed sequence of subsystem calls. run_job has
 * choose_job_kind pick one kind, and its switch calls that kind's steps through the JobSteps table
 * it was given, so the order lives here and the work elsewhere. The steps return nothing and share
 * state through the Job they are passed. Whatever the kind, the population store is asked for
 * last.
 */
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
#include "jobs/background_population_release.h"
#include "population/population_store.h"
#include "population/starting_population.h"
#include "simulation/driver/sim_population.h"
#include "simulation/projection/static_analysis.h"

namespace {

// The job's state grid, with every age's expectation set-up checked against
// it, so that a job the solver cannot serve is refused before any work.
void set_up_state_grid(Job& job) {
  // The check below reads job.state_grid, so the axes have to be set up first.
  AXES_SU(job);
  check_expectations_against_grid(job, job.state_grid);
}

}  // namespace

const JobSteps& subsystem_steps() {
  // The list is positional: it must follow the member order of JobSteps, and since the steps share
  // one pointer type, two swapped entries would still compile. Lambdas without captures convert to
  // plain function pointers and supply the extra arguments.
  static const JobSteps steps{
      set_up_state_grid,
      solve_life_cycle_model,
      release_grid_solution,
      init_simulation_innovations,
      initialise_starting_population,
      SIM_POPULATION,
      [](Job& job) { save_and_release_innovations(job, job.settings.population_size); },
      STATIC_ANALYSIS,
      run_population_analyses,
      release_population_in_background,
      [](Job& job) { run_tax_test1(job, exchange_with_workbook_library); },
      [](Job& job) { run_tax_test2(job, exchange_with_workbook_library); },
      run_estimation_job,
      compute_intertemporal_elasticities,
      [](Job& job) { budget_search(job, BudgetSearchArguments{}); },  // no optional argument
      solve_general_equilibrium,
      grid_solution_in_memory,
      population_in_memory,
  };
  return steps;
}

namespace {

// Saving comes last because it also releases the innovations.
void simulate(Job& job, const JobSteps& steps) {
  steps.init_innovations(job);
  steps.starting_population(job);
  steps.simulate_population(job);
  steps.save_and_release_innovations(job);
}

void solve_and_or_simulate(Job& job, const JobSteps& steps) {
  const JobOptions& o = job.options;
  steps.grid_set_up(job);
  // Both conditions are needed: with ModelOptions(28) at 1 but uses_solved_decisions at 0, nothing
  // is solved.
  if (o.ModelOptions(28) > 0.1 && job.settings.uses_solved_decisions == 1)
    steps.solve_life_cycle(job);
  // The threshold is higher than the one for solving: with elements 28 and 29 both at 0.3, a job
  // that uses solved decisions solves but does not simulate.
  if (o.ModelOptions(29) > 0.5) {
    simulate(job, steps);
  } else if (steps.grid_solution_in_memory(job)) {
    // Reached only without a simulation, and before the analyses, which therefore run without the
    // solution in memory.
    steps.release_grid_solution(job);
  }
  steps.analyses(job);
}

}  // namespace

void run_job(Job& job, const JobSteps& steps) {
  switch (choose_job_kind(job.options)) {
    case JobKind::kReferenceDataProjection:
      steps.grid_set_up(job);
      steps.reference_data_projection(job);
      // This kind does not pass through simulate, so it has to save and release the innovations
      // itself.
      steps.save_and_release_innovations(job);
      steps.analyses(job);
      break;
    case JobKind::kTaxTest1:
      steps.tax_test1(job);
      break;
    case JobKind::kTaxTest2:
      steps.tax_test2(job);
      break;
    case JobKind::kFertilityCache:
      break;  // its work was done while the job was loaded
    case JobKind::kEstimation:
      steps.grid_set_up(job);
      steps.estimation(job);
      break;
    case JobKind::kIntertemporalElasticities:
      steps.grid_set_up(job);
      steps.intertemporal_elasticities(job);
      break;
    case JobKind::kBudgetBalanceSearch:
      steps.grid_set_up(job);
      steps.budget_search(job);
      break;
    case JobKind::kSimulateOnly:
      simulate(job, steps);
      steps.analyses(job);
      break;
    case JobKind::kGeneralEquilibrium:
      steps.grid_set_up(job);
      // With the switch off, only the grid set-up and the analyses remain.
      if (job.options.ModelOptions(28) > 0.1) steps.general_equilibrium(job);
      steps.analyses(job);
      break;
    case JobKind::kSolveAndOrSimulate:
      solve_and_or_simulate(job, steps);
      break;
  }
  // Stays after the switch so that the analyses can still use the population; the query skips the
  // release for kinds that leave none.
  if (steps.population_in_memory(job)) steps.release_population(job);
}
