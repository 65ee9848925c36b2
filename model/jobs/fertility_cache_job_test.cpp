// The fertility-cache job end to end: loaded, derived, cache written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <vector>

#include "jobs/job_loop.h"
#include "testing/example_root.h"
#include "testing/job_workbook.h"
#include "testing/parameter_workbooks.h"
#include "testing/temp_root.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif

namespace {

namespace fs = std::filesystem;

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
                           " ends after line 2: 2 of the 75 values of the women single at the snapshot\n"},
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

// The example's base files in a fresh root, with two jobs made from the
// example's job: a fertility-cache job, then the example's solve-and-simulate
// job with children, which reads the cache. Both have 1000 women per cohort
// and two child groups seen at 25 and 35, children up to 19.
struct ExampleWithChildren {
  TempRoot root;
  ExampleWithChildren() { copy_example_with_children(fs::path(EXAMPLES_DIR) / "uk", root); }
};

// Values of the cache by (part, group, cohort, j): the five i of the class.
std::vector<std::array<double, 5>> cached_classes(const std::string& text, int groups,
                                                  int cohorts) {
  std::vector<double> v;
  std::istringstream in(text);
  for (double x; in >> x;) v.push_back(x);
  const int per_part = groups * cohorts * 25;
  EXPECT_EQ(static_cast<int>(v.size()), 2 * per_part);
  std::vector<std::array<double, 5>> classes;
  if (static_cast<int>(v.size()) != 2 * per_part) return classes;
  for (int part = 0; part < 2; ++part)
    for (int g = 1; g <= groups; ++g)
      for (int b = 1; b <= cohorts; ++b)
        for (int j = 1; j <= 5; ++j) {
          std::array<double, 5> row{};
          for (int i = 1; i <= 5; ++i)
            row[static_cast<std::size_t>(i - 1)] =
                v[static_cast<std::size_t>(part * per_part + (g - 1) + groups * (b - 1) +
                                           groups * cohorts * (j - 1) +
                                           5 * groups * cohorts * (i - 1))];
          classes.push_back(row);
        }
  return classes;
}

// On the example's base files the cache holds real distributions: every
// class the women reach has at least two outcomes strictly between 0 and 1,
// and most of the values of those classes lie strictly between 0 and 1 (rates
// per 100,000 read as probabilities made every birth certain: all women in
// "4 or more" with probability 1). The solve-and-simulate job after it reads
// the cache, and both end normally.
TEST(FertilityCacheJob, TheExampleCacheThenASolveAndSimulateJobThatReadsIt) {
  ExampleWithChildren example;
  std::ostringstream out;
  std::istringstream in;
  ASSERT_EQ(run_model(out, in, example.root.path()), 0) << out.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("completed full model run of job uk_example in"), std::string::npos);
  const auto second = text.find("Running job uk_children");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.find("calculating cohort", second), std::string::npos) << "the cache is read";
  EXPECT_NE(text.find("completed full model run of job uk_children in", second),
            std::string::npos);
  EXPECT_TRUE(fs::exists(example.root.path() / "simulations/uk_children/grids/n_grid.dat"));

  // Cohorts of the cache: the two leading columns and the twelve years
  // (2015-2026) of the demographic tables.
  constexpr int kCacheCohorts = 2 + 12;
  const auto classes =
      cached_classes(example.root.read_file("base_files/uk/fert_probs.dat"), 2, kCacheCohorts);
  int reached = 0, cells_inside = 0;
  for (const auto& row : classes) {
    if (row == std::array<double, 5>{1, 0, 0, 0, 0}) continue;  // fewer than 50 women
    ++reached;
    const int inside =
        static_cast<int>(std::count_if(row.begin(), row.end(), [](double x) { return x > 0 && x < 1; }));
    EXPECT_GE(inside, 2);
    cells_inside += inside;
  }
  // Every cohort's first class (no earlier children) of the single women, in
  // both groups, is reached.
  EXPECT_GE(reached, 2 * kCacheCohorts);
  EXPECT_GT(2 * cells_inside, 5 * reached);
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
