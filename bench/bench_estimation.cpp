// One evaluation of the estimation loss on the bundled example: the
// life-cycle solution, the starting population put back from the kept copy,
// the population simulation (one year forward) and the simulated moments,
// with the history file and the progress line; and the moments alone.
#include <benchmark/benchmark.h>

#include "estimation/estimation_example_job.h"
#include "estimation/estimation_loss.h"
#include "estimation/simulated_moments.h"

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

// The moments alone, with their covariance, on the population one loss
// evaluation leaves.
void BM_SimulatedMomentsOnTheExample(benchmark::State& state) {
  EstimationExampleJob example;
  Job& job = example.job;
  const EstimationServices services = estimation_services_of_job();
  example.prepare_population(services);
  Vec1<double> d;
  double rows = 0;
  evaluate_model_moments(job, services, 1, rows, d);
  Array2<double> covariance;
  for (auto _ : state) {
    EVAL_EST1(job, d, 1, rows, &covariance);
    benchmark::DoNotOptimize(covariance.data());
  }
}
BENCHMARK(BM_SimulatedMomentsOnTheExample)->Unit(benchmark::kMicrosecond);

}  // namespace
