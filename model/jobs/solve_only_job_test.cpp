// A job that only solves the life-cycle problem, run through the job loop in
// a test root with the stub per-age solver of the solution tests in place of
// the model's own.

#include <gtest/gtest.h>

#include <regex>

#include "decisions/solution/solution_test_job.h"
#include "core/text.h"
#include "jobs/job_loop.h"
#include "testing/job_workbook.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_without_times(const std::string& text) {
  static const std::regex time(" in +[0-9.E+-]+ (seconds|minutes|hours)\\.$");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(std::regex_replace(line, time, " in <t>"));
  return lines;
}

// Memory short at the first query, ample from the second: the check raises
// the slices to one age per slice and then passes.
std::shared_ptr<SolutionServices> short_then_ample_memory() {
  auto services = std::make_shared<SolutionServices>(stub_services());
  auto queries = std::make_shared<int>(0);
  services->system_memory = [queries] {
    const double bytes = ++*queries == 1 ? 1.0e6 : 1.0e15;
    return std::optional<SystemMemory>{SystemMemory{bytes, bytes}};
  };
  return services;
}

}  // namespace

TEST(SolveOnlyJob, SolvesEveryAgeAndReportsTheRaisedSlices) {
  TempRoot root;
  JobWorkbook()
      .set(column::ModelOptions, 28, 1)   // solve
      .set(column::ModelOptions, 29, 0)   // no simulation
      .set(column::ModelOptions, 42, 1)   // memory check
      .set(column::GridOptions, 6, 4)
      .write(root);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  run.solution_services = short_then_ample_memory();
  ASSERT_EQ(run_all_jobs(run), 0);

  std::vector<std::string> expected = {
      "   ",
      "TAMBO model for the UK powered by VORK 3.23 (12 June 2020)",
      "Number of MPI tasks = 1",
      "  ",
      "Running job test_job",
      "WARNING: the model as set up is likely to exceed available system",
      "memory, which will cause the model to crash",
      "model will now check if it can fix the problem",
      "SUCCESS: model has increased number of grid slices to permit",
      "evaluation on available computing memory (BE7)",
      "Preliminaries completed in <t>",
  };
  for (int age = 100; age >= 20; --age)
    expected.push_back(format("completed calculating solution for age %3d in <t>", age));
  for (const char* line : {"completed full grid calculation in <t>",
                           "WARNING: model has increased number of grid slices to permit",
                           "evaluation on available computing memory (BE7)",
                           "in this project's job workbook: GridOptions element 6 "
                           "(job_table.csv column 34, row 7)",
                           "completed full model run of job test_job in <t>",
                           "requested simulations complete", "press enter to exit"})
    expected.push_back(line);
  EXPECT_EQ(lines_without_times(out.str()), expected);

  // One slice file per age, the oldest holding age 100; no link files.
  const fs::path grids = root.path() / "simulations/test_job/grids";
  std::ifstream oldest(grids / "81.dat");
  std::string first;
  std::getline(oldest, first);
  EXPECT_EQ(first, "100001");
  EXPECT_TRUE(fs::exists(grids / "1.dat"));
  EXPECT_FALSE(fs::exists(grids / "1a.dat"));
  EXPECT_FALSE(fs::exists(grids / "82.dat"));
}

TEST(SolveOnlyJob, ASliceCountBelowOneIsRefusedAtLoad) {
  // (A count above the ages is lowered to the ages by the option rules.)
  for (const double slices : {0.0, 0.5}) {
    TempRoot root;
    JobWorkbook().set(column::ModelOptions, 28, 1).set(column::GridOptions, 6, slices).write(root);
    std::ostringstream out;
    std::istringstream in;
    EXPECT_EQ(run_model(out, in, root.path()), 1);
    const std::string text = out.str();
    EXPECT_NE(text.find(format("the number of grid slices (GridOptions element 6) is %g:\n"
                               "it must be at least 1 and at most the number of ages, 81\n"
                               "press enter to exit\n",
                               slices)),
              std::string::npos)
        << text;
  }
}
