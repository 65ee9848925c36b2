/*
 * Exercises the demographic test from the simulation to the written files, mostly with a toy
 * household step in place of the real one. The simulation tests start from one small setup and
 * change single fields of it. The program end and the fatal stop arrive as exceptions, which lets
 * the tests check them, and files go to a temporary root.
 */
#include "parameters/demographic_test.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <sstream>

#include "core/fatal.h"
#include "parameters/fertility_test_support.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

// Cohorts entering 2000..2002 at 20, followed to 24; children to age 9.
DemographicTestSetup small_setup() {
  DemographicTestSetup s;
  s.units = 40;
  s.first_table_age = 20;
  s.last_model_age = 24;
  s.first_cohort_entry_year = 2000;
  s.last_cohort_entry_year = 2002;
  s.child_age_slots = 10;
  s.seed = 7;
  return s;
}

TEST(DemographicTest, UnitsStartSingleWithoutChildrenAndAdvanceOneAgeAStep) {
  // Everyone marries in the first year and has a child every year.
  const DemographicTestTables t =
      simulate_demographic_test(small_setup(), toy_household_step(1, 1));
  ASSERT_EQ(t.mean_adults.extent(1), 3);
  ASSERT_EQ(t.mean_adults.extent(2), 5);
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(t.mean_adults(c, 1), 1.0);
    EXPECT_EQ(t.mean_children(c, 1), 0.0);
    // Column j is the state after j - 1 steps: two adults from column 2 on and, with a child at
    // every step, 4 children in column 5.
    for (int j = 2; j <= 5; ++j) {
      EXPECT_EQ(t.mean_adults(c, j), 2.0);
      EXPECT_EQ(t.mean_children(c, j), j - 1.0);
    }
  }
}

TEST(DemographicTest, TheYearsOfEachCohortReachTheStep) {
  std::vector<int> years;
  DemographicTestSetup setup = small_setup();
  // One unit means one call of the step per age, so calls cannot overlap while the lambda appends
  // to the shared vector.
  setup.units = 1;
  setup.last_model_age = 22;
  simulate_demographic_test(
      setup, [&](int age, int year, int mode, double, double, HouseholdYearScratch& s) {
        years.push_back(year - age);  // the birth year
        EXPECT_EQ(mode, 0);
        // The simulation reads both results back after the call, so the step has to set them even
        // when nothing changes.
        s.next_adults = 1.0;
        s.next_children.fill(0.0);
      });
  EXPECT_EQ(years, (std::vector<int>{1980, 1980, 1981, 1981, 1982, 1982}));
}

TEST(DemographicTest, SameTablesForOneThreadAndFour) {
  auto run = [](int threads) {
    // The OpenMP setting outlives this lambda, so it is put back for the tests that follow.
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threads);
    DemographicTestTables t =
        simulate_demographic_test(small_setup(), toy_household_step(0.3, 0.2));
    omp_set_num_threads(previous);
    return t;
  };
  const DemographicTestTables one = run(1), four = run(4);
  // Compares the stored doubles exactly, with no tolerance, since integer sums and a stream per
  // unit leave nothing to the order of the threads.
  EXPECT_EQ(one.mean_adults.storage(), four.mean_adults.storage());
  EXPECT_EQ(one.mean_children.storage(), four.mean_children.storage());
}

// The means are written as whole numbers, halves away from zero.
TEST(DemographicTest, TablesHoldTheMeansAsWholeNumbers) {
  TempRoot root;
  DemographicTestTables t{Array2<double>(2, 3), Array2<double>(2, 3)};
  t.mean_adults.fill(1.0);
  t.mean_adults(1, 2) = 1.5;
  t.mean_adults(2, 3) = 1.37125;
  t.mean_children(1, 2) = 0.4;
  // 2.5 must give 3, which tells halves away from zero from rounding to even, where it would be 2.
  t.mean_children(2, 2) = 2.5;
  t.mean_children(2, 3) = 0.6;
  write_demographic_test_tables(t, root.path());
  EXPECT_EQ(root.read_file("na_a.csv"), "1,2,1\n1,1,1\n");
  EXPECT_EQ(root.read_file("nk_a.csv"), "0,0,0\n0,3,1\n");
}

TEST(DemographicTest, NoCohortsGiveEmptyFilesAndTheProgramEnds) {
  TempRoot root;
  DemographicTestSetup setup = small_setup();
  // 1999 - 2000 + 1 = 0 cohorts, so the tables have no rows and both files exist but are empty.
  setup.last_cohort_entry_year = 1999;
  try {
    run_demographic_test_tables(setup, toy_household_step(0, 0), root.path());
    FAIL() << "the test must end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.lines(), std::vector<std::string>{"completed demographic analysis"});
    EXPECT_EQ(end.prompt(), "press enter to exit");
  }
  EXPECT_EQ(root.read_file("na_a.csv"), "");
  EXPECT_EQ(root.read_file("nk_a.csv"), "");
}

TEST(DemographicTest, NoUnitsAreRefused) {
  DemographicTestSetup setup = small_setup();
  setup.units = 0;
  EXPECT_THROW(simulate_demographic_test(setup, toy_household_step(0, 0)), FatalStop);
}

// A first job that sets up no directories has no job directory: the tables go
// to the job's folder under the root's simulations folder, never to "/".
TEST(DemographicTest, DirectoryWithoutAJobDirectory) {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  EXPECT_EQ(demographic_test_directory(run, "prep  "), root.path() / "simulations" / "prep");
  EXPECT_TRUE(fs::is_directory(root.path() / "simulations" / "prep"));
  EXPECT_THROW(demographic_test_directory(run, "../up"), FatalStop);
  // Once set, the run's own directory wins and the job name plays no part.
  run.job_directory = root.path() / "simulations" / "earlier";
  EXPECT_EQ(demographic_test_directory(run, "prep"), run.job_directory);
}

}  // namespace
