// The fertility-cache job end to end: loaded, derived, cache written.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "jobs/job_loop.h"
#include "testing/job_workbook.h"
#include "testing/parameter_workbooks.h"
#include "testing/temp_root.h"

namespace {

TEST(FertilityCacheJob, ComputesTheCohortsOfTheBirthTablesAndWritesTheCache) {
  TempRoot root;
  JobWorkbook()
      .set(column::ModelOptions, 31, 1)
      .set(column::ModelOptions, 19, 1)
      .set(column::ModelOptions, 18, 1)
      .set(column::DemographicOptions, 4, 60)
      .set(column::DemographicOptions, 6, 17)
      .set(column::DemographicOptions, 7, 1)
      .set(column::DemographicOptions, 9, 15)
      .write(root);
  ParameterWorkbooks().write(root);
  std::ostringstream out;
  std::istringstream in;
  const int status = run_model(out, in, root.path());
  EXPECT_EQ(status, 0) << out.str();
  // Birth tables of ages 0-49 in 2015: half span 24, stored cohort 1991 and
  // the two limit cohorts before it.
  EXPECT_NE(out.str().find("calculating cohort 1989 of 1989 to 1991\n"
                           "calculating cohort 1990 of 1989 to 1991\n"
                           "calculating cohort 1991 of 1989 to 1991\n"),
            std::string::npos)
      << out.str();
  const std::string cache = root.read_file("base_files/uk/fert_probs.dat");
  EXPECT_EQ(std::count(cache.begin(), cache.end(), '\n'), 50 * 1 * 3);
}

}  // namespace

namespace {

// A job with children and the cache's settings reads fert_probs.dat while it
// is loaded: a missing, short or unreadable cache stops it with status 1.
TEST(FertilityCacheJob, BadCachesStopTheLoadingJob) {
  const struct {
    const char* cache;  // null: no file
    const char* line;
  } cases[] = {
      {nullptr, "problem opening file base_dir\\fert_probs.dat (2)\n"},
      {"0.5\n0.5\n", "Insufficient data in saved fertility probabilities\n"},
      {"0.5\nx\n", "Error in reading fertility probabilities - check code\n"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    JobWorkbook job;
    job.set(column::ModelOptions, 19, 1)
        .set(column::ModelOptions, 18, 1)
        .set(column::DemographicOptions, 4, 60)
        .set(column::DemographicOptions, 6, 17)
        .set(column::DemographicOptions, 7, 1)
        .set(column::DemographicOptions, 9, 15);
    for (int k = 6; k <= 11; ++k) job.set(32, k, job.get(column::DemographicOptions, k));
    job.write(root);
    ParameterWorkbooks().write(root);
    if (c.cache) root.write_file("base_files/uk/fert_probs.dat", c.cache);
    std::ostringstream out;
    std::istringstream in;
    EXPECT_EQ(run_model(out, in, root.path()), 1) << out.str();
    EXPECT_NE(out.str().find(std::string(c.line) + "press enter to exit\n"), std::string::npos)
        << out.str();
  }
}

}  // namespace
