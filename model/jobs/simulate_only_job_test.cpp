// A simulate-only job run through the job loop: the dispatcher sets up no
// state grid for it, so the starting population builds the grid itself
// before it asks for the bounds of any age.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "jobs/job_loop.h"
#include "population/population_defaults.h"
#include "population/population_store.h"
#include "population/saved_population_writer.h"
#include "population/starting_population_test_job.h"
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
      .set(column::ModelOptions, 59, 1)     // no years simulated, none saved
      .set(column::SimulationFrameOptions, 8, 2015)  // prices of the population at the end
      .set(column::HealthOptions, 1, 1)     // the one health state the histories project
      .set(column::HealthOptions, 61, 1)
      .job_setting(9, 2)                    // two records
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

// The same job from a saved reference population of the base files: the
// uprating of the loaded population asks the bounds of every age.
TEST(SimulateOnlyJob, SavedPopulationIsFittedOnTheGridItBuilds) {
  TempRoot root;
  {
    StartingPopulationTestJob saver(2);
    JobOptions& o = saver.job.options;
    o.SimulationFrameOptions(4) = 1;
    o.SimulationFrameOptions(8) = 2015;
    o.SimulationFrameOptions(10) = 1995;
    o.SimulationFrameOptions(11) = 1995;
    saver.job.derived.MacroYearSeries(1).resize(StartingPopulationTestJob::kSeriesYears);
    saver.job.derived.MacroYearSeries(1).fill(1.02);
    saver.job.settings.evolving_cross_section_year = 2015;
    PopulationStore& s = saver.store();
    s.years_held = 1;
    s.reference_period = 1;
    allocate_population_characteristics(saver.job, 2, 1);
    initialise_simulated_characteristics(saver.job, 3, 2);
    s.unit_count = 2;
    for (int row = 1; row <= 2; ++row) {
      s.psnno(row) = row;
      s.ben_unit(row, 1) = row;
      s.age(row, 1) = 20;
      s.na(row, 1) = 1;
      s.yrenter(row) = 2015;
      s.region(row, 1) = 1;
    }
    std::filesystem::create_directories(root.path() / "base_files/uk");
    saver.job.run.job_directory = root.path() / "base_files/uk";
    save_simulated_population(saver.job);
  }
  // No period is simulated: the job solves nothing and has no solved grids,
  // so a pass would stop at "problem opening grids file (1)".
  auto job = [] {
    JobWorkbook wb;
    wb.set(column::ModelOptions, 40, 1)
        .set(column::ModelOptions, 12, 2015)
        .set(column::ModelOptions, 59, 1)  // none saved
        .set(column::SimulationFrameOptions, 2, 2)
        .set(column::SimulationFrameOptions, 8, 2015);
    return wb;
  };
  // A first run from the cross-section stores the innovations that a start
  // from a saved population needs; they go into the base files.
  job().job_setting(9, 2).job_setting(6, 1).write(root);
  root.write_file("base_files/uk/starting_pop.dat", record(1, 20, 1) + record(2, 20, 1));
  {
    std::ostringstream out;
    std::istringstream in;
    ::Run run(out, in, root.path());
    ASSERT_EQ(run_all_jobs(run), 0) << out.str();
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(root.path() / "simulations/test_job"))
    if (entry.path().filename().string().starts_with("innov") ||
        entry.path().filename().string().starts_with("sim_innov"))
      std::filesystem::copy_file(entry.path(),
                                 root.path() / "base_files/uk" / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(root.path() / "simulations/test_job/grids");

  job().job_setting(7, 0).job_setting(4, 1).write(root);  // saved population, stored draws
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  ASSERT_EQ(run_all_jobs(run), 0) << out.str();
  EXPECT_EQ(out.str().find("proportion of sample population omitted"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(root.path() / "simulations/test_job/grids/n_grid.dat"));
}
