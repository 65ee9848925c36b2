// A simulate-only job run through the job loop: the dispatcher sets up no
// state grid for it, so the starting population builds the grid itself
// before it asks for the bounds of any age.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "jobs/job_loop.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"

namespace {

std::string record(int person, double age, double weight) {
  std::ostringstream s;
  for (int k = 1; k <= 80; ++k) {
    double v = 0;
    if (k == 1 || k == 2) v = person;
    if (k == 3) v = age;
    if (k == 5 || k == 6 || k == 8 || k == 36) v = 1;
    if (k == 10) v = 15000;
    if (k == 16) v = weight;
    s << v << (k % 20 == 0 ? "\n" : " ");
  }
  return s.str();
}

}  // namespace

TEST(SimulateOnlyJob, StartingPopulationBuildsTheGridItAsksBoundsOf) {
  TempRoot root;
  JobWorkbook()
      .set(column::ModelOptions, 40, 1)  // simulate only
      .set(column::SimulationFrameOptions, 2, 3)
      .set(column::ModelOptions, 12, 2015)  // price year of the model
      .job_setting(9, 2)  // two records
      .write(root);
  root.write_file("base_files/uk/starting_pop.dat", record(1, 20, 1) + record(2, 20, 2));
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  ASSERT_EQ(run_all_jobs(run), 0) << out.str();
  EXPECT_NE(out.str().find("proportion of sample population omitted from simulation =  0.0000"),
            std::string::npos)
      << out.str();
  EXPECT_TRUE(std::filesystem::exists(root.path() / "simulations/test_job/grids/n_grid.dat"));
}
