// One budget trial of the bundled experiments root (examples/uk-experiments,
// built here by its script): the job's solution, starting population and
// simulation, timed apart. The first trial builds the population from
// starting_pop.dat; the later ones reset the population the trial before
// left (reuse), keep the innovations drawn once and the solution in memory.
// Reports the wall time per trial and each step's share of it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "experiments/baseline_fiscal_aggregates.h"
#include "experiments/budget_trial.h"
#include "experiments/trial_settings.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "jobs/run_job.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds summed over the trials of one benchmark. The total is clocked around the whole trial, so
// it also holds work outside the three steps and their shares need not add up to one.
struct StepTimes {
  double solve = 0, start = 0, simulate = 0, total = 0;
};

// Holds the one job that both benchmarks run their trials on. The constructor does the costly
// set-up, trial() clocks a whole trial, and the wrappers from timed_steps() add each step's time
// to the same times member.
struct TrialBench {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  std::unique_ptr<Run> run;
  std::unique_ptr<Job> job;
  double baseline = 0;
  StepTimes times;

  TrialBench() {
    const std::string command = "python3 \"" EXAMPLES_DIR
                                "/uk-experiments/make_experiments_root.py\" \"" MODEL_PROGRAM
                                "\" \"" +
                                root.path().string() + "\"";
    if (std::system(command.c_str()) != 0) std::abort();
    run = std::make_unique<Run>(out, in, root.path());
    start_run_stopwatch(run->stopwatch);
    job = std::make_unique<Job>(*run);
    load_job(*job, "Job File1", kFirstLoad, false);
    subsystem_steps().grid_set_up(*job);
    read_baseline_fiscal_aggregates(*job, baseline);
    keep_solution_and_population(*job);
    make_trials_quiet(*job);
    // Drawn here once, outside the clocked part, so no trial's time includes the drawing.
    init_simulation_innovations(*job);
  }

  ExperimentTrialSteps timed_steps() {
    // Wraps a step so that its duration is added to the chosen StepTimes field. The step is
    // captured by value, but the object through this, so the wrappers must not outlive the bench.
    auto timed = [this](double StepTimes::*slot, std::function<void(Job&)> step) {
      return [this, slot, step](Job& j) {
        const auto t0 = Clock::now();
        step(j);
        times.*slot += std::chrono::duration<double>(Clock::now() - t0).count();
      };
    };
    const ExperimentTrialSteps& model = model_trial_steps();
    return {timed(&StepTimes::solve, model.solve_life_cycle),
            timed(&StepTimes::start, model.starting_population),
            timed(&StepTimes::simulate, model.simulate_population)};
  }

  void trial(double factor) {
    double change = 0, value = 0;
    const auto t0 = Clock::now();
    evaluate_budget_trial(*job, baseline, factor, change, value, timed_steps());
    times.total += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(change);
  }
};

// Built on the first call and then shared, which lets the later trials find the population the
// first one left. Both benchmarks call it before their loop, so the set-up is not timed.
TrialBench& bench() {
  static TrialBench b;
  return b;
}

TrialBench& bench();

void report(benchmark::State& state, const StepTimes& t) {
  state.counters["trial_s"] = t.total / static_cast<double>(state.iterations());
  state.counters["solve_share"] = t.solve / t.total;
  state.counters["start_share"] = t.start / t.total;
  state.counters["simulate_share"] = t.simulate / t.total;
  state.counters["rows"] = bench().job->population.unit_count;
}

void BM_FirstBudgetTrial(benchmark::State& state) {
  TrialBench& b = bench();
  b.times = {};
  for (auto _ : state) b.trial(0.05);
  report(state, b.times);
  // Switched on only after the first trial, which has to build the population itself.
  // BM_LaterBudgetTrial relies on this having run before it in the same process.
  reuse_population_from_now_on(*b.job);
}
// Fixed at one iteration, because a second pass would no longer be a first trial.
BENCHMARK(BM_FirstBudgetTrial)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LaterBudgetTrial(benchmark::State& state) {
  TrialBench& b = bench();
  b.times = {};
  double factor = 0.0;
  // The factor grows before each call, so the five trials run at about 0.01, 0.02 and on to 0.05,
  // no two alike.
  for (auto _ : state) b.trial(factor += 0.01);
  report(state, b.times);
}
BENCHMARK(BM_LaterBudgetTrial)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
