// The estimation job on the bundled example made small, loaded and set up for an
// estimation in the test (the loader stops an estimation job): the job's own
// grid, innovations, starting population, solutions and simulations.
#include "estimation/run_estimation_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "analysis/run_population_analyses.h"
#include "core/nint.h"
#include "estimation/estimation_example_job.h"
#include "estimation/estimation_services.h"
#include "innovations/innovations.h"
#include "jobs/run_job.h"
#include "population/starting_population.h"
#include "testing/thread_count.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSmallRoot = fs::path(ESTIMATION_TESTDATA_DIR) / "small_uk";

std::vector<std::string> file_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Cell values of one sheet row of a workbook held as a folder of CSV sheets.
std::vector<double> sheet_row(const fs::path& workbook, const std::string& sheet, int row) {
  const auto lines = file_lines(workbook / (sheet + ".csv"));
  std::vector<double> cells;
  std::stringstream text(lines.at(static_cast<std::size_t>(row - 1)));
  for (std::string cell; std::getline(text, cell, ',');) cells.push_back(std::stod(cell));
  return cells;
}

// The moments of the example at the true discount factor, as the estimation
// job's first steps leave the store.
std::vector<double> moments_at_the_truth() {
  EstimationExampleJob truth(kSmallRoot);
  Job& job = truth.job;
  const EstimationServices services = estimation_services_of_job();
  truth.prepare_population(services);
  job.options.ModelOptions(2) = EstimationExampleJob::kTrueDiscountFactor;
  Vec1<double> d;  // the targets are 0: deviations are the moments
  double rows = 0;
  evaluate_model_moments(job, services, 1, rows, d);
  EXPECT_GT(rows, 0);
  return d.to_vector();
}

// Every evaluation starts from the starting population the job kept: over
// ten simulated years (couples formed, entrants, deaths), an evaluation at
// the parameter of an earlier one, after one at another value, gives its
// simulated population and moments bit for bit, at one thread or eight.
// (Simulating the store as the previous simulation left it stopped in the
// second evaluation, finding no spouse in the cross-sectional set-up.)
TEST(EstimationJob, AnEvaluationAgainAtTheSameParameterGivesTheSamePopulationBitForBit) {
  EstimationExampleJob t(kSmallRoot, 10);
  Job& job = t.job;
  const EstimationServices services = estimation_services_of_job();
  t.prepare_population(services);
  ASSERT_EQ(job.population.years_held, 10);
  auto evaluate = [&](double discount_factor, int threads) {
    ScopedThreadCount scoped(threads);
    job.options.ModelOptions(2) = discount_factor;
    Vec1<double> d;
    double rows = 0;
    evaluate_model_moments(job, services, 1, rows, d);
    EXPECT_GT(rows, 0);
    return d.to_vector();
  };
  const std::vector<double> first = evaluate(EstimationExampleJob::kTrueDiscountFactor, 1);
  const PopulationStore simulated = job.population;
  const std::vector<double> other = evaluate(0.95, 8);
  EXPECT_NE(other, first);
  for (const int threads : {8, 1}) {
    EXPECT_EQ(evaluate(EstimationExampleJob::kTrueDiscountFactor, threads), first) << threads;
    EXPECT_TRUE(simulated.cons.storage() == job.population.cons.storage()) << threads;
    EXPECT_TRUE(simulated.w.storage() == job.population.w.storage()) << threads;
    EXPECT_TRUE(simulated.age.storage() == job.population.age.storage()) << threads;
    EXPECT_TRUE(simulated.spouse_link.storage() == job.population.spouse_link.storage())
        << threads;
    EXPECT_EQ(simulated.unit_count, job.population.unit_count) << threads;
  }
}

TEST(EstimationJob, RecoversTheDiscountFactorOfTheSmallExampleJob) {
  const std::vector<double> targets = moments_at_the_truth();
  EstimationExampleJob t(kSmallRoot);
  Job& job = t.job;
  ASSERT_EQ(static_cast<int>(targets.size()), job.settings.moment_count);
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const auto i = static_cast<std::int64_t>(k + 1);
    job.estimation_targets.target_moments(i) = targets[k];
    job.estimation_targets.data_moment_covariance(i, i) = 1e-4;
  }
  job.options.ModelOptions(2) = 0.5;  // whatever the job held, the search decides
  subsystem_steps().grid_set_up(job);
  run_estimation_job(job);

  const fs::path stats = t.run.job_directory / "est_stats1.xls";
  const std::vector<double> row = sheet_row(stats, "est stats", 3);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0], 1);  // slot 1: ModelOptions element 2
  EXPECT_NEAR(row[1], EstimationExampleJob::kTrueDiscountFactor, 0.005);
  EXPECT_TRUE(std::isfinite(row[2]));
  EXPECT_GT(row[2], 0.0);
  const std::vector<double> vcv = sheet_row(stats, "VCV", 3);
  EXPECT_GT(vcv.at(0), 0.0);
  EXPECT_NEAR(std::sqrt(vcv[0]), row[2], 1e-6 * row[2]);
  // The options, and the final solution and simulation, hold the estimate.
  EXPECT_NEAR(job.options.ModelOptions(2), row[1], 1e-12);
  EXPECT_FALSE(fs::exists(t.run.job_directory / "est_stats2.xls"));
  EXPECT_GE(file_lines(t.run.job_directory / "1store.csv").size(), 3u);
  EXPECT_TRUE(fs::exists(t.run.job_directory / "popn_reference.dat"));
  const std::string out = t.out.str();
  const auto loaded = out.find("completed loading in data and innovations\n");
  ASSERT_NE(loaded, std::string::npos);
  EXPECT_LT(loaded, out.find("completed estimation iteration 1 with loss function "));
  EXPECT_NE(out.find("completed initial estimation in"), std::string::npos);
  EXPECT_EQ(out.find("completed full grid calculation in"), std::string::npos);
  EXPECT_FALSE(job.population.cons.present());
}

// The mean log consumption at 20 of everyone: the small job's cohort has no
// couple at 20.
void one_moment(Job& job) {
  job.options.EstimationOptions(162) = 0;
  size_estimation_targets(job);
}

// The reported standard error is that of the estimate: across replications
// (each a data set drawn at the truth with a seed of its own, its
// covariance that of its moment's mean, as a data set's would be, and an
// estimation on the draws of another seed), the estimates spread as the
// standard error says, within a factor of 2. The standard error of a
// replication is that at its own estimate, through the slope of the
// simulated moment there, which is flatter below the truth: the few
// replications that land there report errors two or three times the others',
// so the typical error is the median, not the mean, which those few would
// carry past the band. (The sandwich in
// Omega = N (S + Q), the variance of sqrt(N) x the estimate, reported as it
// stood, was sqrt(300), about 17, times too large.)
TEST(EstimationJob, TheStandardErrorIsTheSpreadOfEstimatesAcrossReplications) {
  const int replications = 8;
  std::vector<double> estimates, errors;
  for (int k = 1; k <= replications; ++k) {
    Vec1<double> targets;
    Array2<double> covariance;
    {
      EstimationExampleJob data(kSmallRoot, 1, 100 + k);
      Job& job = data.job;
      one_moment(job);
      const EstimationServices services = estimation_services_of_job();
      data.prepare_population(services);
      job.options.ModelOptions(2) = EstimationExampleJob::kTrueDiscountFactor;
      double rows = 0;
      evaluate_model_moments(job, services, 1, rows, targets, &covariance);
    }
    ASSERT_EQ(targets.size(), 1);
    ASSERT_GT(covariance(1, 1), 0.0);
    EstimationExampleJob t(kSmallRoot, 1, 200 + k);
    Job& job = t.job;
    one_moment(job);
    job.options.ModelOptions(63) = 1;  // no final solution and simulation
    job.estimation_targets.target_moments(1) = targets(1);
    job.estimation_targets.data_moment_covariance(1, 1) = covariance(1, 1);
    subsystem_steps().grid_set_up(job);
    run_estimation_job(job);
    const std::vector<double> row =
        sheet_row(t.run.job_directory / "est_stats1.xls", "est stats", 3);
    ASSERT_EQ(row.size(), 3u);
    estimates.push_back(row[1]);
    errors.push_back(row[2]);
  }
  double mean = 0, spread = 0;
  for (int k = 0; k < replications; ++k) mean += estimates[k] / replications;
  std::vector<double> sorted = errors;
  std::sort(sorted.begin(), sorted.end());
  const double error = 0.5 * (sorted[replications / 2 - 1] + sorted[replications / 2]);
  for (int k = 0; k < replications; ++k)
    spread += (estimates[k] - mean) * (estimates[k] - mean) / (replications - 1);
  spread = std::sqrt(spread);
  std::ostringstream trace;
  for (int k = 0; k < replications; ++k) trace << estimates[k] << " (" << errors[k] << ") ";
  SCOPED_TRACE(trace.str());
  std::cout << "estimates (standard errors): " << trace.str() << "\nspread " << spread
            << ", median standard error " << error << "\n";
  EXPECT_GT(spread, 0.0);
  EXPECT_LT(error, 2 * spread) << "standard error " << error << ", spread " << spread;
  EXPECT_GT(error, 0.5 * spread) << "standard error " << error << ", spread " << spread;
}

// The job's end on ModelOptions 63 and 59, with the estimation itself stood in
// for by one quiet model run at the estimate: the calibration analyses see
// the population of the last simulation, whichever it was.
TEST(EstimationJob, FinalSolutionAndSimulationByModelOptions63And59) {
  struct Case {
    const char* name;
    double mo63, mo59;
    bool grid_files, saved_population;
    int simulations;
  };
  const Case cases[] = {
      {"63 and 59 below 0.5: grid files and the saved population", 0, 0, true, true, 2},
      {"59 at 0.5: grid files, no saved population", 0, 0.5, true, false, 2},
      {"63 exactly 0.5: no final solution or simulation", 0.5, 0, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EstimationExampleJob t(kSmallRoot);
    Job& job = t.job;
    job.options.ModelOptions(63) = c.mo63;
    job.options.ModelOptions(59) = c.mo59;
    subsystem_steps().grid_set_up(job);

    EstimationServices services = estimation_services_of_job();
    int simulations = 0;
    std::vector<double> last_simulated, analysed;
    std::vector<int> flags_at_simulation;
    const auto simulate = services.simulate_population;
    services.simulate_population = [&](Job& j) {
      flags_at_simulation = {j.settings.save_grids_flag, j.settings.save_output_flag,
                             j.settings.progress_messages_on};
      simulate(j);
      ++simulations;
      last_simulated = j.population.cons.to_vector();
    };
    EstimationJobSteps steps = estimation_job_steps(services);
    steps.two_stage_estimation = [&](Job& j) {
      Vec1<double> d;
      double rows = 0;
      evaluate_model_moments(j, services, 1, rows, d);
    };
    steps.calibration_analyses = [&](Job& j) {
      analysed = j.population.cons.to_vector();
      run_calibration_analyses(j);
    };
    run_estimation_job(job, services, steps);

    EXPECT_EQ(simulations, c.simulations);
    EXPECT_TRUE(analysed == last_simulated);
    EXPECT_EQ(flags_at_simulation[2], 0);  // progress lines off to the end
    EXPECT_EQ(fs::exists(t.run.grids_directory / "1.uft") ||
                  fs::exists(t.run.grids_directory / "1.dat"),
              c.grid_files);
    EXPECT_EQ(fs::exists(t.run.job_directory / "popn_reference.dat"), c.saved_population);
    EXPECT_FALSE(job.population.cons.present());
    EXPECT_FALSE(job.innovations.allocated);
  }
}

}  // namespace
