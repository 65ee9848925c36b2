// One evaluation of the estimation loss on the bundled example: the
// life-cycle solution, the uprating back to model prices, the population
// simulation (one year forward) and the simulated moments, with the history
// file and the progress line.
#include <benchmark/benchmark.h>

#include "core/nint.h"
#include "estimation/estimation_example_job.h"
#include "estimation/estimation_loss.h"
#include "innovations/innovations.h"
#include "jobs/run_job.h"
#include "population/starting_population.h"

namespace {

void BM_EstimationLossOnTheExample(benchmark::State& state) {
  EstimationExampleJob example;
  Job& job = example.job;
  const EstimationServices services = estimation_services_of_job();
  example.prepare_population(services);
  const int m = job.settings.moment_count;
  EstimationState estimation;
  estimation.moment_weighting_matrix.resize(m, m);
  for (int i = 1; i <= m; ++i) estimation.moment_weighting_matrix(i, i) = 1.0;
  estimation.estimation_history_table.resize(kHistoryRowsPerFile, 1 + m + 1);
  Vec1<double> x(1);
  x(1) = EstimationExampleJob::kTrueDiscountFactor;
  for (auto _ : state) {
    benchmark::DoNotOptimize(estimation_loss(job, estimation, services, 1, x));
    example.out.str("");
  }
}
BENCHMARK(BM_EstimationLossOnTheExample)->Unit(benchmark::kSecond)->Iterations(5);

}  // namespace
