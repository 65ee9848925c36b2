// The two-stage estimation on a model whose moments are linear in the two
// estimated parameters: d = G (x - x0), with a fixed moment covariance S.
#include "estimation/two_stage_estimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "estimation/estimation_testing.h"
#include "estimation/sandwich_vcv.h"
#include "numerics/invert_matrix.h"
#include "testing/fatal_lines.h"

namespace {

constexpr double kG[3][2] = {{1.0, 0.0}, {0.5, 2.0}, {-1.0, 1.0}};
constexpr double kS[3][3] = {{0.02, 0.005, 0.0}, {0.005, 0.01, 0.0025}, {0.0, 0.0025, 0.03}};
constexpr double kTruth[2] = {0.9, 1.5};  // ModelOptions elements 2 and 1
constexpr double kSampleRows = 50;

struct LinearModel {
  int evaluations = 0;
  std::vector<std::pair<double, double>> points;
  EstimationServices services() {
    EstimationServices s;
    s.solve_life_cycle_model = [](Job&) {};
    s.uprate_store = [](Job&, int, int, int) {};
    s.start_population_again = [](Job&) {};
    s.simulate_population = [this](Job&) { ++evaluations; };
    s.simulated_moments = [this](const Job& job, Vec1<double>& d, std::int32_t iteration,
                                 double& rows, Array2<double>* cov) {
      const double x[2] = {job.options.ModelOptions(2) - kTruth[0],
                           job.options.ModelOptions(1) - kTruth[1]};
      points.emplace_back(job.options.ModelOptions(2), job.options.ModelOptions(1));
      d.resize(3);
      for (int i = 0; i < 3; ++i) d(i + 1) = kG[i][0] * x[0] + kG[i][1] * x[1];
      if (iteration == 1) rows = kSampleRows;
      if (cov) {
        cov->resize(3, 3);
        for (int i = 1; i <= 3; ++i)
          for (int j = 1; j <= 3; ++j) (*cov)(i, j) = kS[i - 1][j - 1];
      }
    };
    return s;
  }
};

struct LinearEstimation : EstimationTestJob {
  LinearEstimation() {
    OptionRecord& e = eo();
    e(161) = 1;  // three moments: log consumption at 30 to 32
    e(163) = 30;
    e(164) = 32;
    e(11) = 1;  // ModelOptions 2 between 0.5 and 1.2
    e(62) = 0.5;
    e(61) = 1.2;
    e(12) = 1;  // ModelOptions 1 between 1 and 2.5
    e(64) = 1.0;
    e(63) = 2.5;
    e(7) = 1;
    job.options.SolverOptions(9) = 2;  // the simplex
    size_targets();
    for (int i = 1; i <= 3; ++i) job.estimation_targets.data_moment_covariance(i, i) = 0.1;
  }
};

Array2<double> inverse(const Array2<double>& a) {
  Array2<double> inv;
  std::int32_t status = 0;
  invert_matrix_w(static_cast<std::int32_t>(a.extent(1)), a, inv, status);
  return inv;
}

std::vector<std::vector<double>> csv_rows(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    rows.emplace_back();
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) rows.back().push_back(std::stod(cell));
  }
  return rows;
}

TEST(TwoStageEstimation, LinearModelBothStagesExactJacobianAndEfficientVcv) {
  LinearEstimation t;
  t.eo()(3) = 0.51;
  LinearModel model;
  const auto results = run_two_stage_estimation(t.job, 1, 1, model.services());
  ASSERT_EQ(results.size(), 2u);
  for (const EstimationStageResult& r : results) {
    SCOPED_TRACE(r.stage);
    EXPECT_NEAR(r.estimate(1), kTruth[0], 1e-4);
    EXPECT_NEAR(r.estimate(2), kTruth[1], 1e-4);
    // Each column the mean of four quotients over the steps actually taken.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_NEAR(r.jacobian(i, j), kG[i - 1][j - 1], 1e-9);
    // No first-stage parameter: Omega = sample_rows x S.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        EXPECT_DOUBLE_EQ(r.moment_covariance(i, j), kSampleRows * kS[i - 1][j - 1]);
  }
  // The optimal stage weights by the inverse of the initial Omega, which is
  // its own Omega here: its VCV is (G' Omega^-1 G)^-1.
  const EstimationStageResult& optimal = results[1];
  const Array2<double> w = inverse(optimal.moment_covariance);
  Array2<double> gtw(2, 3), h(2, 2);
  for (int a = 1; a <= 2; ++a)
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) gtw(a, i) += optimal.jacobian(k, a) * w(k, i);
  for (int a = 1; a <= 2; ++a)
    for (int b = 1; b <= 2; ++b)
      for (int i = 1; i <= 3; ++i) h(a, b) += gtw(a, i) * optimal.jacobian(i, b);
  const Array2<double> efficient = inverse(h);
  for (int a = 1; a <= 2; ++a)
    for (int b = 1; b <= 2; ++b)
      EXPECT_NEAR(optimal.vcv(a, b), efficient(a, b), 1e-12 * std::abs(efficient(1, 1)));

  // The options hold the last stage's estimate, not its last trial.
  EXPECT_EQ(t.job.options.ModelOptions(2), optimal.estimate(1));
  EXPECT_EQ(t.job.options.ModelOptions(1), optimal.estimate(2));
  const std::string out = t.out.str();
  EXPECT_NE(out.find("local minimum identified - calculating VCV matrix\n"), std::string::npos);
  EXPECT_LT(out.find("completed initial estimation in"), out.find("completed optimal estimation in"));
  // The optimal stage counts its evaluations from 1 again and rewrites file 1
  // with its own: as many lines as its progress lines.
  const auto optimal_start = out.find("completed estimation iteration 1 with",
                                      out.find("completed initial estimation in"));
  ASSERT_NE(optimal_start, std::string::npos);
  std::size_t optimal_lines = 0;
  for (auto at = out.find("completed estimation iteration ", optimal_start);
       at != std::string::npos; at = out.find("completed estimation iteration ", at + 1))
    ++optimal_lines;
  std::ifstream history(t.run.job_directory / "1store.csv");
  std::size_t history_lines = 0;
  for (std::string line; std::getline(history, line);) ++history_lines;
  EXPECT_EQ(history_lines, optimal_lines);

  // Each stage's results, as CSV tables: no template in this root.
  for (const EstimationStageResult& r : results) {
    const std::string k = std::to_string(r.stage);
    const auto stats = csv_rows(t.run.job_directory / "anals" / ("est_stats" + k + "_est_stats.csv"));
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0][0], 1);
    EXPECT_EQ(stats[1][0], 2);
    EXPECT_NEAR(stats[0][1], r.estimate(1), 1e-12);
    // The standard errors and the VCV sheet are the estimates' own: the
    // sandwich in Omega, the variance of sqrt(N) x the estimate, over N.
    for (int a = 1; a <= 2; ++a)
      for (int b = 1; b <= 2; ++b)
        EXPECT_NEAR(r.estimate_variance(a, b), r.vcv(a, b) / kSampleRows,
                    1e-12 * std::abs(r.vcv(1, 1)));
    EXPECT_NEAR(stats[1][2], std::sqrt(r.vcv(2, 2) / kSampleRows),
                1e-12 * std::sqrt(r.vcv(2, 2)));
    const auto fitted =
        csv_rows(t.run.job_directory / "anals" / ("est_stats" + k + "_fitted_moment.csv"));
    ASSERT_EQ(fitted.size(), 3u);
    EXPECT_NEAR(fitted[2][3], r.deviations(3), 1e-12);
    const auto vcv = csv_rows(t.run.job_directory / "anals" / ("est_stats" + k + "_VCV.csv"));
    ASSERT_EQ(vcv.size(), 2u);
    EXPECT_NEAR(vcv[0][1], r.vcv(1, 2) / kSampleRows, 1e-12 * std::abs(r.vcv(1, 1)));
  }
}

TEST(TwoStageEstimation, AnEstimateOfZeroIsSteppedByAbsoluteAmounts) {
  LinearEstimation t;
  t.eo()(7) = 0;   // no search: the estimate is the midpoint
  t.eo()(62) = -1;  // ModelOptions 2 in [-1, 1]: estimate 0
  t.eo()(61) = 1;
  t.eo()(3) = 0.5;  // exactly 0.5: the initial estimation only
  t.job.options.FirstStageOptions(1) = 1;
  t.size_targets();
  for (int i = 1; i <= 3; ++i) t.job.estimation_targets.data_moment_covariance(i, i) = 0.1;
  t.job.estimation_targets.first_stage_covariance(1, 1) = 4.0;
  LinearModel model;
  const auto results = run_two_stage_estimation(t.job, 1, 1, model.services());
  ASSERT_EQ(results.size(), 1u);
  const EstimationStageResult& r = results[0];
  EXPECT_EQ(r.estimate(1), 0.0);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(r.jacobian(i, 1), kG[i - 1][0], 1e-12);
  // Trials of ModelOptions 2 at -0.05, -0.01, 0.01, 0.05 around 0; none for
  // the first-stage parameter, whose column is 0 (so Q is 0).
  const double steps[] = {-0.05, -0.01, 0.01, 0.05};
  for (std::size_t k = 1; k <= 4; ++k) EXPECT_NEAR(model.points[k].first, steps[k - 1], 1e-15);
  EXPECT_EQ(model.evaluations, 1 + 8);
  // Without a loss evaluation no sample was measured: Omega is 0.
  for (const double v : r.moment_covariance.storage()) EXPECT_EQ(v, 0.0);
  EXPECT_NE(t.out.str().find(
                "first stage parameter is bound to no model quantity: its Jacobian column is 0\n"),
            std::string::npos);
}

// A results template without one of its sheets: the finished stage's
// results are written as CSV tables first, then the run stops naming the
// sheet and where the results are.
TEST(TwoStageEstimation, ATemplateMissingASheetStopsAfterTheResultsAreWritten) {
  LinearEstimation t;
  t.job.settings.CommsFlags[0] = 1;  // the workbook form
  t.job.options.AnalysisOptions(33) = 0;
  const std::filesystem::path templ = t.root.path() / "analysis_files" / "est_statistics.xls";
  std::filesystem::create_directories(templ);
  for (const char* sheet : {"est stats", "fitted moment"})
    std::ofstream(templ / (std::string(sheet) + ".csv")) << "title\n";
  LinearModel model;
  const auto lines =
      fatal_lines([&] { run_two_stage_estimation(t.job, 1, 1, model.services()); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[0].find("\"VCV\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[lines.size() - 2].find("est_stats1_est_stats.csv, est_stats1_fitted_moment.csv "
                                         "and est_stats1_VCV.csv in"),
            std::string::npos)
      << lines[lines.size() - 2];
  const auto anals = t.run.job_directory / "anals";
  const auto stats = csv_rows(anals / "est_stats1_est_stats.csv");
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_NEAR(stats[0][1], kTruth[0], 1e-4);
  EXPECT_NEAR(stats[1][1], kTruth[1], 1e-4);
  EXPECT_EQ(csv_rows(anals / "est_stats1_VCV.csv").size(), 2u);
  EXPECT_EQ(csv_rows(anals / "est_stats1_fitted_moment.csv").size(), 3u);
}

TEST(TwoStageEstimation, BadSetUpsStopBeforeOrAtTheFirstEvaluation) {
  {  // A singular data covariance: before any loss evaluation.
    LinearEstimation t;
    t.job.estimation_targets.data_moment_covariance(2, 2) = 0.0;
    t.job.estimation_targets.data_moment_covariance.fill(1.0);
    LinearModel model;
    EXPECT_EQ(fatal_lines([&] { run_two_stage_estimation(t.job, 1, 1, model.services()); }),
              std::vector<std::string>{"Unable to factorise matrix W"});
    EXPECT_EQ(model.evaluations, 0);
  }
  {  // A negative variance: the LU inversion takes it, the Cholesky check not.
    LinearEstimation t;
    t.job.estimation_targets.data_moment_covariance(2, 2) = -0.1;
    LinearModel model;
    EXPECT_EQ(fatal_lines([&] { run_two_stage_estimation(t.job, 1, 1, model.services()); }),
              (std::vector<std::string>{
                  "the data covariance of the target moments (data_moment_covariance) is not "
                  "positive definite: its Cholesky factorisation fails at moment 2 (variance "
                  "-0.1, pivot -0.1)",
                  "expected a symmetric positive-definite covariance of the target moments"}));
    EXPECT_EQ(model.evaluations, 0);
  }
  {  // Bounds the wrong way round: named by their elements.
    LinearEstimation t;
    t.eo()(64) = 2.5;  // slot 2's lower bound above its upper bound 1.0
    t.eo()(63) = 1.0;
    LinearModel model;
    EXPECT_EQ(fatal_lines([&] { run_two_stage_estimation(t.job, 1, 1, model.services()); }),
              (std::vector<std::string>{
                  "the bounds of estimated parameter slot 2 are the wrong way round or not "
                  "numbers: EstimationOptions element 64 (lower bound) is 2.5, element 63 (upper "
                  "bound) is 1",
                  "expected element 64 at most element 63"}));
    EXPECT_EQ(model.evaluations, 0);
  }
  {  // No estimated parameter.
    LinearEstimation t;
    t.eo()(11) = t.eo()(12) = 0;
    LinearModel model;
    EXPECT_EQ(fatal_lines([&] { run_two_stage_estimation(t.job, 1, 1, model.services()); }),
              (std::vector<std::string>{
                  "no parameter of the estimation is estimated: none of EstimationOptions "
                  "elements 11 to 19 is above 0.5",
                  "expected at least one estimated parameter"}));
    EXPECT_EQ(model.evaluations, 0);
  }
  {  // Flag 18 without flag 19: the box has one slot, the unpacker two.
    LinearEstimation t;
    t.eo()(11) = t.eo()(12) = 0;
    t.eo()(18) = 1;
    LinearModel model;
    EXPECT_EQ(fatal_lines([&] { run_two_stage_estimation(t.job, 1, 1, model.services()); }),
              std::vector<std::string>{
                  "problem with identification of second stage estimated parameters b"});
    EXPECT_EQ(model.evaluations, 0);
  }
}

}  // namespace
