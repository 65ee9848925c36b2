// The budget-balance search as a job of the bundled experiments root, built
// by its own script from the example job: the base job's saved population
// (in the prices of 2016, the model's being those of 2015) and stored draws
// sit in the base files, the search starts 0.17 away from the base job's
// tax-rate shift of 0 and must come back to it; the base job runs after it.
// The base job runs without international migration, so the cohort of the
// window keeps its members at every factor, and without part-time work, so
// no grid point's turn between part and full time moves the hours of the
// cohort's young singles at once: the budget change rises smoothly with the
// factor. It stores its draws exactly, so the trial at its factor gives the
// base population.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/experiments_root_testing.h"
#include "jobs/job_loop.h"
#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

using namespace experiments_root_testing;

TEST(BudgetSearchJob, TheSearchBracketsAndReturnsToTheBaseValueThenTheNextJobRuns) {
  TempRoot root;
  make_experiments_root(root);

  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  ASSERT_EQ(run_all_jobs(run), 0) << out.str();
  const std::string text = out.str();

  const auto rows = read_number_csv(root.path() / "simulations/uk_budget_search/bb_stats.csv");
  ASSERT_GE(rows.size(), 5u);
  for (const auto& row : rows) ASSERT_EQ(row.size(), 4u);
  // The first pair, 0.07 and 0.27, raises more tax than the base: the pair
  // moves down by 0.05 until the lower change is 0 or less.
  EXPECT_NEAR(rows[0][1], 0.07, 1e-12);
  EXPECT_NEAR(rows[1][1], 0.27, 1e-12);
  EXPECT_GT(rows[0][2], 0);
  EXPECT_NEAR(rows[2][1], 0.02, 1e-12);
  EXPECT_NEAR(rows[3][1], -0.03, 1e-12);
  EXPECT_LT(rows[3][2], 0);
  // Over all the trials the budget change rises with the factor, and has
  // the factor's sign: the search has one zero to find, at the base value.
  // The last trials lie within 1e-12 of it, where the change the factor makes
  // (some 1e-9 million a year) is below what the solution's searches settle
  // to: the consumption each grid point solves moves within their tolerance,
  // by a few pounds a year in all (2e-6 million seen on one base of clock
  // drawn innovations), so 1e-5 million bounds it. A change within that of 0
  // has no sign to hold.
  constexpr double kSettled = 1e-5;
  std::vector<std::vector<double>> by_factor = rows;
  std::sort(by_factor.begin(), by_factor.end(),
            [](const auto& p, const auto& q) { return p[1] < q[1]; });
  for (std::size_t k = 0; k < by_factor.size(); ++k) {
    const double factor = by_factor[k][1], change = by_factor[k][2];
    if (std::fabs(change) > kSettled) {
      EXPECT_TRUE(factor > 0 ? change > 0 : factor < 0 ? change < 0 : change == 0)
          << factor << " " << change;
    } else if (factor == 0) {
      EXPECT_EQ(change, 0) << factor;
    }
    if (k > 0) {
      EXPECT_LT(by_factor[k - 1][2], change + kSettled) << factor;
    }
  }
  // The last two trials bracket the base value within the tolerance's
  // absolute floor (1e-6 about a zero at 0): every trial starts from the
  // population as it was built, so the budget change is the one of the base
  // job's own simulation there.
  const auto& b = rows[rows.size() - 1];
  const auto& c = rows[rows.size() - 2];
  EXPECT_LT(std::fabs(b[1]), 2e-6);
  EXPECT_LT(std::fabs(c[1]), 2e-6);
  EXPECT_LE(b[2] * c[2], 0);

  // The result, the midpoint of the two, prints as 0 with four decimals.
  EXPECT_TRUE(text.find(" adjustment factor:  0.0000 value function: ") != std::string::npos ||
              text.find(" adjustment factor: -0.0000 value function: ") != std::string::npos)
      << text;
  // The job's warnings report (the counts of lowered consumption) may come
  // between the search's last line and the job's.
  const std::size_t complete = text.find(" budget search complete\n");
  ASSERT_NE(complete, std::string::npos) << text;
  EXPECT_NE(text.find("completed full model run of job uk_budget_search", complete),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("no bracket"), std::string::npos);
  // Quiet trials: no progress lines, no grids, no saved population.
  const std::string search = text.substr(0, text.find("Running job uk_example"));
  EXPECT_EQ(search.find("completed full grid calculation"), std::string::npos);
  EXPECT_FALSE(fs::exists(root.path() / "simulations/uk_budget_search/popn_reference.dat"));
  EXPECT_FALSE(fs::exists(root.path() / "simulations/uk_budget_search/grids/1.uft"));
  EXPECT_TRUE(fs::exists(root.path() / "simulations/uk_example/grids/1.uft"));  // stream form
  EXPECT_NE(text.find("completed full model run of job uk_example"), std::string::npos) << text;
}

}  // namespace
