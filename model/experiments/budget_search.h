#pragma once
// The budget-balance search: the value of the adjustment factor at which the
// budget measure of the simulated population equals the baseline of the base
// population. Two trials start a bracket, moves of 0.05 widen it towards the
// zero (the budget change is taken to rise with the factor), and a zero
// search in the manner of Bus and Dekker (secant and three-point steps
// alternating with bisection) narrows it to the tolerance. Every trial is a
// full solution and simulation (experiments/budget_trial.h).

#include <functional>

#include "core/job.h"
#include "experiments/experiment_trial.h"

// The search's optional arguments; a null pointer is an absent argument.
struct BudgetSearchArguments {
  const double* lower = nullptr;  // lower start of the bracket: start - 0.1
  const double* upper = nullptr;  // upper start of the bracket: start + 0.1
  // In: the start (the instrument's current value when absent); out: the result.
  double* factor = nullptr;
  // In and out; a value that rounds to -999 asks for the baseline to be read.
  double* baseline = nullptr;
  double* value_function = nullptr;   // out: the value function at the result
  const double* tolerance = nullptr;  // relative tolerance: 0.0001
};

// The search's own stops, beyond the relative tolerance: the tolerance never
// falls below `absolute_tolerance` (so a zero at factor 0 is found), and the
// bracketing and the refinement end, with a message, after their limits.
struct BudgetSearchLimits {
  double absolute_tolerance = 1e-6;
  int bracketing_moves = 100;
  int refinement_trials = 100;
};

// What the search calls; empty members take the model's own.
struct BudgetSearchServices {
  // evaluate_budget_trial: (baseline, factor, budget change, value function).
  std::function<void(Job&, double, double, double&, double&)> trial;
  std::function<void(Job&, double&)> read_baseline;
  std::function<void(Job&)> init_innovations;
  std::function<void(Job&)> save_and_release_innovations;
  std::function<void(Job&)> release_population;
};

// The model's own services, the trials running `steps`.
BudgetSearchServices model_budget_search_services(
    const ExperimentTrialSteps& steps = model_trial_steps());

void budget_search(Job& job);  // every argument absent, as the dispatcher calls it
void budget_search(Job& job, const BudgetSearchArguments& arguments,
                   const BudgetSearchServices& services = model_budget_search_services(),
                   const BudgetSearchLimits& limits = BudgetSearchLimits{});
