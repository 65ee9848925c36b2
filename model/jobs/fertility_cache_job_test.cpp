// The fertility-cache job end to end: loaded, derived, cache written.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "jobs/job_loop.h"
#include "testing/job_workbook.h"
#include "testing/parameter_workbooks.h"
#include "testing/temp_root.h"

namespace {

// Children in one group seen at 15, 60 women per cohort, and the cache's
// settings the job's own.
JobWorkbook children_job() {
  JobWorkbook job;
  job.set(column::ModelOptions, 19, 1)
      .set(column::ModelOptions, 18, 1)
      .set(column::DemographicOptions, 4, 60)
      .set(column::DemographicOptions, 6, 17)
      .set(column::DemographicOptions, 7, 1)
      .set(column::DemographicOptions, 9, 15);
  for (int k = 6; k <= 11; ++k) job.set(32, k, job.get(column::DemographicOptions, k));
  return job;
}

TEST(FertilityCacheJob, ComputesTheCohortsOfTheBirthTablesAndWritesTheCache) {
  TempRoot root;
  children_job().set(column::ModelOptions, 31, 1).write(root);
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

// A job with children and the cache's settings reads fert_probs.dat while it
// is loaded: a missing, short or unreadable cache stops it with status 1.
TEST(FertilityCacheJob, BadCachesStopTheLoadingJob) {
  const struct {
    const char* cache;  // null: no file
    std::string lines;  // the file named from the root
  } cases[] = {
      {nullptr, std::string("problem opening file base_dir\\fert_probs.dat (2)\n")},
      {"0.5\n0.5\n", "Insufficient data in saved fertility probabilities\n" +
                           (std::filesystem::path("base_files/uk") / "fert_probs.dat").string() +
                           " ends after line 2: part 1 of 2 holds 2 of its 75 values\n"},
      {"0.5\nx\n", "Error in reading fertility probabilities - check code\n" +
                        (std::filesystem::path("base_files/uk") / "fert_probs.dat").string() +
                        ", line 2: \"x\" is not a number\n"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    children_job().write(root);
    ParameterWorkbooks().write(root);
    if (c.cache) root.write_file("base_files/uk/fert_probs.dat", c.cache);
    std::ostringstream out;
    std::istringstream in;
    EXPECT_EQ(run_model(out, in, root.path()), 1) << out.str();
    std::string text = out.str();
    const std::string root_prefix = root.path().string() + "/";
    for (auto at = text.find(root_prefix); at != std::string::npos; at = text.find(root_prefix))
      text.erase(at, root_prefix.size());
    EXPECT_NE(text.find(c.lines + "press enter to exit\n"), std::string::npos) << text;
  }
}

TEST(FertilityCacheJob, ALaterJobReadsTheCacheInsteadOfComputing) {
  TempRoot root;
  children_job().set(column::ModelOptions, 31, 1).write(root, "Job File1");
  children_job().name("job_name", "second").write(root, "Job File2");
  ParameterWorkbooks().write(root);
  std::ostringstream out;
  std::istringstream in;
  EXPECT_EQ(run_model(out, in, root.path()), 0) << out.str();
  const std::string text = out.str();
  const auto second = text.find("Running job second");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.find("calculating cohort 1991 of 1989 to 1991"), std::string::npos);
  EXPECT_EQ(text.find("calculating cohort", second), std::string::npos) << text;
}

// A fertility-cache job derives no year series, so no price index: with a
// lower bound of resources asked (ModelOptions 14) it still ends normally and
// the next job runs.
TEST(FertilityCacheJob, ALowerBoundOfResourcesDoesNotStopTheCacheJob) {
  TempRoot root;
  children_job()
      .set(column::ModelOptions, 31, 1)
      .set(column::ModelOptions, 14, 1)
      .set(column::ModelOptions, 22, 65)
      .write(root, "Job File1");
  children_job().name("job_name", "second").write(root, "Job File2");
  ParameterWorkbooks().write(root);
  std::ostringstream out;
  std::istringstream in;
  EXPECT_EQ(run_model(out, in, root.path()), 0) << out.str();
  EXPECT_NE(out.str().find("completed full model run of job test_job in"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("completed full model run of job second in"), std::string::npos)
      << out.str();
}

// The demographic test ends the program inside the load with its two tables.
TEST(FertilityCacheJob, DemographicTestWritesItsTablesAndEnds) {
  TempRoot root;
  // Settings other than the cache's: the load computes its own cohorts.
  children_job().set(column::AnalysisOptions, 48, 1).set(32, 9, 0).write(root);
  ParameterWorkbooks().write(root);
  std::ostringstream out;
  std::istringstream in;
  const int status = run_model(out, in, root.path());
  EXPECT_NE(out.str().find("completed demographic analysis\npress enter to exit\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(status, 0);
  const std::string adults = root.read_file("simulations/test_job/na_a.csv");
  const std::string children = root.read_file("simulations/test_job/nk_a.csv");
  ASSERT_FALSE(adults.empty());
  EXPECT_EQ(adults.substr(0, 2), "1,");    // every unit starts single...
  EXPECT_EQ(children.substr(0, 2), "0,");  // ...and without children
  EXPECT_EQ(std::count(adults.begin(), adults.end(), '\n'),
            std::count(children.begin(), children.end(), '\n'));
}

}  // namespace
