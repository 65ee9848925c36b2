#include "jobs/job_loop.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "testing/job_workbook.h"

namespace {

struct Result {
  int status;
  std::string out;
};

Result run_in(const TempRoot& root, const std::string& input = "") {
  std::ostringstream out;
  std::istringstream in(input);
  const int status = run_model(out, in, root.path());
  return {status, out.str()};
}

// Completion lines carry a time that differs from run to run.
std::string without_times(const std::string& text) {
  static const std::regex time(" in +[0-9.E+-]+ (minutes|hours)\\.");
  return std::regex_replace(text, time, " in <time>");
}

}  // namespace

TEST(JobLoop, JobFileNames) {
  for (int n : {1, 9, 10, 99, 100, 998})
    EXPECT_EQ(job_file_name_for(n), "Job File" + std::to_string(n));
}

TEST(JobLoop, OneJobPrintsBannerAndCompletion) {
  TempRoot root;
  JobWorkbook().name("job_name", "first").write(root);
  const Result r = run_in(root);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(without_times(r.out),
            "   \n"
            "TAMBO model for the UK powered by VORK 3.23 (12 June 2020)\n"
            "Number of MPI tasks = 1\n"
            "  \n"
            "Running job first\n"
            "completed full model run of job first in <time>\n"
            "requested simulations complete\n"
            "press enter to exit\n");
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "simulations/first/grids"));
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "simulations/first/anals"));
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "simulations/first/long_file"));
  EXPECT_TRUE(std::filesystem::exists(root.path() / "simulations/first/Job File1/job_table.csv"));
}

TEST(JobLoop, JobsRunInOrderUntilOneIsMissing) {
  TempRoot root;
  JobWorkbook().name("job_name", "one").write(root, "Job File1");
  JobWorkbook().name("job_name", "two").write(root, "Job File2");
  JobWorkbook().name("job_name", "four").write(root, "Job File4");
  const std::string out = without_times(run_in(root).out);
  const auto one = out.find("completed full model run of job one in");
  const auto two = out.find("completed full model run of job two in");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  EXPECT_LT(one, two);
  EXPECT_EQ(out.find("four"), std::string::npos);
}

TEST(JobLoop, EmptyRootPrintsOnlyClosingLines) {
  TempRoot root;
  const Result r = run_in(root);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "requested simulations complete\npress enter to exit\n");
}

TEST(JobLoop, FatalStopPromptsAndExitsWithOne) {
  TempRoot root;
  JobWorkbook().setting_row("short_run_analysis", "1").write(root);
  const Result r = run_in(root);
  EXPECT_EQ(r.status, 1);
  const std::string tail =
      "model code not updated to accommodate short-run analysis.\n"
      "Please contact TOVEK for support\n"
      "press enter to exit\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}
