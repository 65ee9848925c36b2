// The general-equilibrium job and the elasticities job on a small root built
// from the example job by its own script: both on the innovations the base
// job stored, so that a second run gives the same bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/factor_prices_log.h"
#include "experiments/factor_prices_testing.h"
#include "experiments/general_equilibrium.h"
#include "jobs/job_loop.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif
#ifndef MODEL_PROGRAM
#error "MODEL_PROGRAM must name the model program"
#endif

namespace fs = std::filesystem;

namespace {

struct RunOutput {
  int status = 0;
  std::string console, log;
};

RunOutput run_jobs(const TempRoot& root, int threads) {
  ScopedThreadCount scoped(threads);
  std::ostringstream out;
  std::istringstream in;
  RunOutput r;
  r.status = run_model(out, in, root.path());
  r.console = out.str();
  r.log = root.read_file("simulations/uk_equilibrium/factor_prices.dat");
  return r;
}

std::vector<double> elasticities(const std::string& console) {
  std::vector<double> values;
  for (const char* label : {" intertemporal elasticity, full-population 1 = ",
                            " intertemporal elasticity, full-population 2 = "}) {
    const std::size_t at = console.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    if (at != std::string::npos) values.push_back(std::stod(console.substr(at + std::strlen(label))));
  }
  return values;
}

TEST(EquilibriumJobs, ConvergeOrStopFiniteElasticitiesAndTheSameBytesOnASecondRun) {
  TempRoot root;
  const std::string command =
      "python3 \"" +
      (fs::path(EXAMPLES_DIR) / "uk-experiments" / "make_equilibrium_root.py").string() +
      "\" \"" MODEL_PROGRAM "\" \"" + root.path().string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<double> aimed(4);
  std::istringstream(root.read_file("aggregates.txt")) >> aimed[0] >> aimed[1] >> aimed[2] >>
      aimed[3];

  const RunOutput first = run_jobs(root, 4);
  const std::vector<double> e = elasticities(first.console);
  ASSERT_EQ(e.size(), 2u) << first.console;
  for (const double x : e) EXPECT_TRUE(std::isfinite(x));

  const auto rows = factor_price_rows(first.log);
  ASSERT_GE(rows.size(), 1u);
  // Line 1: the job's own prices, and the prices the base population's
  // aggregates imply, as the script computed them from its saved population.
  EXPECT_NEAR(rows[0][1], aimed[2], 1e-12);
  EXPECT_NEAR(rows[0][4], aimed[3], 1e-12);
  EXPECT_EQ(rows[0][3], 1.0);
  if (first.status == 0) {
    // Converged within its passes: the last logged pass still had a gap
    // beyond the tolerance, and each pass moved half of the way.
    EXPECT_LT(rows.size(), static_cast<std::size_t>(kPassesBeforeStop));
    const auto& last = rows.back();
    EXPECT_TRUE(std::fabs(last[2]) > kFactorPriceTolerance ||
                std::fabs(last[5]) > kFactorPriceTolerance);
    for (std::size_t k = 1; k < rows.size(); ++k) {
      EXPECT_NEAR(rows[k][0], rows[k - 1][0] + 0.5 * rows[k - 1][2], 1e-15) << k;
      EXPECT_NEAR(rows[k][3], rows[k - 1][3] + 0.5 * rows[k - 1][5], 1e-15) << k;
    }
    EXPECT_NE(first.console.find("completed full model run of job uk_equilibrium"),
              std::string::npos);
  } else {
    EXPECT_NE(first.console.find("More than 30 iterations in solution to general equilibrium "
                                 "conditions\nSee file factor_prices.dat in job directory for a "
                                 "list of simulated trials\nThe user manual describes what the "
                                 "values in each column refer to\nPress Enter to continue, or "
                                 "close window to terminate"),
              std::string::npos)
        << first.console;
    EXPECT_GE(rows.size(), static_cast<std::size_t>(kPassesBeforeStop));
  }
  // The analyses ran on the last trial's population, which was not saved.
  const fs::path job = root.path() / "simulations" / "uk_equilibrium";
  EXPECT_TRUE(fs::exists(job / "uk_equilibrium_cal.xls"));
  EXPECT_FALSE(fs::exists(job / "popn_reference.dat"));

  const RunOutput second = run_jobs(root, 2);
  EXPECT_EQ(second.status, first.status);
  EXPECT_EQ(second.log, first.log);
  EXPECT_EQ(elasticities(second.console), e);
}

}  // namespace
