// The general-equilibrium job and the elasticities job on the example's
// records (the root built by examples/uk-experiments/make_equilibrium_root.py,
// with BENCH_RECORDS starting records, default 3000): the whole of each job,
// its steps timed apart. Reports the wall time per general-equilibrium trial
// (the first trial and every pass alike: a solution, the starting
// population, built for the first and put back from the kept copy for the
// others, and a simulation, then the aggregates) and of the elasticities
// job, with each step's share.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "experiments/general_equilibrium.h"
#include "experiments/intertemporal_elasticities.h"
#include "jobs/load_job.h"
#include "jobs/run_job.h"
#include "testing/temp_root.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StepTimes {
  double solve = 0, start = 0, simulate = 0, release = 0, other = 0, total = 0;
  int trials = 0;
};

struct EquilibriumBench {
  TempRoot root;
  StepTimes times;

  EquilibriumBench() {
    const char* records = std::getenv("BENCH_RECORDS");
    const std::string command = "python3 \"" EXAMPLES_DIR
                                "/uk-experiments/make_equilibrium_root.py\" \"" MODEL_PROGRAM
                                "\" \"" +
                                root.path().string() + "\" --records " +
                                (records ? records : "3000");
    if (std::system(command.c_str()) != 0) std::abort();
  }

  template <typename F>
  std::function<void(Job&)> timed(double StepTimes::*slot, F step) {
    return [this, slot, step](Job& j) {
      const auto t0 = Clock::now();
      step(j);
      times.*slot += std::chrono::duration<double>(Clock::now() - t0).count();
    };
  }

  RepeatedRunSteps timed_steps() {
    RepeatedRunSteps s = model_repeated_run_steps();
    s.trial.solve_life_cycle = timed(&StepTimes::solve, s.trial.solve_life_cycle);
    s.trial.starting_population = timed(&StepTimes::start, s.trial.starting_population);
    const auto simulate = s.trial.simulate_population;
    s.trial.simulate_population = timed(&StepTimes::simulate, [this, simulate](Job& j) {
      simulate(j);
      ++times.trials;
    });
    s.release_population = timed(&StepTimes::release, s.release_population);
    s.init_innovations = timed(&StepTimes::other, s.init_innovations);
    s.save_and_release_innovations = timed(&StepTimes::other, s.save_and_release_innovations);
    return s;
  }

  // Loads the job, sets up its grid and runs `body` on it, timed.
  template <typename Body>
  void run_job_file(const char* file, Body body) {
    std::ostringstream out;
    std::istringstream in;
    Run run(out, in, root.path());
    start_run_stopwatch(run.stopwatch);
    Job job(run);
    load_job(job, file, kFirstLoad, false);
    subsystem_steps().grid_set_up(job);
    const auto t0 = Clock::now();
    body(job);
    times.total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
};

EquilibriumBench& bench() {
  static EquilibriumBench b;
  return b;
}

void report(benchmark::State& state, const StepTimes& t) {
  const double measured = t.solve + t.start + t.simulate + t.release + t.other;
  state.counters["trials"] = t.trials;
  state.counters["per_trial_s"] = t.total / t.trials;
  state.counters["solve_share"] = t.solve / t.total;
  state.counters["start_share"] = t.start / t.total;
  state.counters["simulate_share"] = t.simulate / t.total;
  state.counters["release_share"] = t.release / t.total;
  state.counters["rest_share"] = (t.total - measured + t.other) / t.total;
}

void BM_GeneralEquilibriumJob(benchmark::State& state) {
  EquilibriumBench& b = bench();
  b.times = {};
  for (auto _ : state) {
    b.run_job_file("Job File2", [&b](Job& job) {
      GeneralEquilibriumServices s = model_general_equilibrium_services();
      s.runs = b.timed_steps();
      solve_general_equilibrium(job, s);
    });
  }
  report(state, b.times);
}
BENCHMARK(BM_GeneralEquilibriumJob)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ElasticitiesJob(benchmark::State& state) {
  EquilibriumBench& b = bench();
  b.times = {};
  for (auto _ : state) {
    b.run_job_file("Job File1",
                   [&b](Job& job) { compute_intertemporal_elasticities(job, b.timed_steps()); });
  }
  report(state, b.times);
}
BENCHMARK(BM_ElasticitiesJob)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
