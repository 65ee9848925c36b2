/*
 * Tests the driver with a Recorder in place of the analyses, so that the list of recorded names
 * shows which steps ran and in what order. The cases cover the switches and their thresholds,
 * loading, the calibration lists and their limit. The last two tests use real code on a temporary
 * directory: the marker workbook, and the default loading step with no saved population to find.
 */
#include "analysis/run_population_analyses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "population/population_test_job.h"
#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

// Steps that record their calls instead of analysing: an analysis that
// hands over work is recorded when its output is written.
struct Recorder {
  std::vector<std::string> calls;
  // The name is noted by the write function, not when the step is called, so calls shows the order
  // of output. Work that was queued but never run leaves no trace.
  AnalysisWork noting(std::string name) {
    AnalysisWork w;
    w.write = [this, name] { calls.push_back(name); };
    return w;
  }
  // The returned functions keep a pointer to this Recorder, so it must stay in place while they
  // are in use.
  PopulationAnalysisSteps steps() {
    auto note = [this](const char* name) { return [this, name](Job&) { calls.push_back(name); }; };
    auto work = [this](const char* name) { return [this, name](Job&) { return noting(name); }; };
    PopulationAnalysisSteps s;
    s.load_saved_population = note("load");
    s.high_level_statistics = note("hilevel");
    s.calibration = [this](Job&, std::optional<int> year, std::optional<int> cohort) {
      // The year is looked at first; the driver passes a year, a cohort or neither, and each gives
      // its own name.
      return noting(year ? "calibration year " + std::to_string(*year)
                    : cohort ? "calibration cohort " + std::to_string(*cohort)
                             : std::string("calibration base"));
    };
    s.no_adults_marker = note("no adults");
    s.deciles = note("deciles");
    s.income_moments = [this](Job&) {
      std::vector<AnalysisWork> groups;
      groups.push_back(noting("moments"));
      return groups;
    };
    s.distribution = note("distribution");
    s.poverty = work("poverty");
    s.long_file = work("long file");
    return s;
  }
};

using Calls = std::vector<std::string>;

// The store starts without a population, hence the leading "load". The value 0.2 lies above the
// 0.1 thresholds but below 0.5, so the other three switches need 1. No list is set, which leaves
// calibration with its base run.
TEST(AnalysisDriver, EverySwitchOnRunsTheAnalysesInTheirOrder) {
  PopulationTestJob t;
  for (const auto& [element, value] : std::vector<std::pair<int, double>>{
           {73, 0.2}, {1, 1}, {34, 0.2}, {25, 0.2}, {55, 0.2}, {56, 1}, {41, 1}})
    t.set(&JobOptions::AnalysisOptions, element, value);
  t.set(&JobOptions::ModelOptions, 18, 1);
  Recorder r;
  run_population_analyses(t.job, r.steps());
  EXPECT_EQ(r.calls, (Calls{"load", "hilevel", "calibration base", "deciles", "moments",
                            "distribution", "poverty", "long file"}));
}

TEST(AnalysisDriver, LoadsWhenAnyAnalysisWillRunAndOnlyThen) {
  const struct {
    int element;
    double value;
    bool loads;
  } cases[] = {
      // A switch on from 0.1 alone loads the saved population, so its analysis
      // never starts on an empty store.
      {73, 0.2, true}, {34, 0.2, true}, {25, 0.2, true}, {55, 0.2, true},
      {1, 0.6, true},  {56, 0.6, true}, {41, 0.6, true},
      // Below its own threshold no analysis runs, so nothing is loaded.
      {73, 0.1, false}, {1, 0.5, false}, {56, 0.5, false}, {41, 0.4, false},
  };
  for (const auto& c : cases) {
    // A new job for each case keeps the switch and the store of one case from reaching the next.
    PopulationTestJob t;
    t.set(&JobOptions::AnalysisOptions, c.element, c.value);
    t.set(&JobOptions::ModelOptions, 18, 1);
    Recorder r;
    run_population_analyses(t.job, r.steps());
    EXPECT_EQ(!r.calls.empty() && r.calls.front() == "load", c.loads)
        << "element " << c.element << " at " << c.value;
    // Two calls are the load and the single analysis switched on; calibration also counts once,
    // since its lists are empty.
    EXPECT_EQ(r.calls.size(), c.loads ? 2u : 0u) << "element " << c.element;
  }
}

TEST(AnalysisDriver, APopulationInMemoryIsNotLoadedAgain) {
  PopulationTestJob t;
  // Allocating one row is enough for the driver to treat the store as filled, so "load" must be
  // missing from the calls.
  allocate_population_characteristics(t.job, 1, t.store().years_held);
  t.set(&JobOptions::AnalysisOptions, 41, 1);
  Recorder r;
  run_population_analyses(t.job, r.steps());
  EXPECT_EQ(r.calls, Calls{"long file"});
}

// The block is called directly: element 1 stays unset and the store empty, yet the calibrations
// run and no "load" appears. The first case sits exactly on the 0.1 limit of ModelOptions element
// 18, where the marker replaces the listed years and cohorts.
TEST(AnalysisDriver, CalibrationBlockByListsAndAdults) {
  const struct {
    double adults;
    std::vector<double> years, cohorts;
    Calls expected;
  } cases[] = {
      {0.1, {2010}, {1960}, {"no adults"}},
      {1, {2010, 2020}, {}, {"calibration year 2010", "calibration year 2020"}},
      {1, {}, {}, {"calibration base"}},
      {1, {2015}, {1950, 1961}, {"calibration year 2015", "calibration cohort 1950",
                                 "calibration cohort 1961"}},
      {1, {}, {1970}, {"calibration cohort 1970"}},
  };
  for (const auto& c : cases) {
    PopulationTestJob t;
    t.set(&JobOptions::ModelOptions, 18, c.adults);
    t.set(&JobOptions::AnalysisOptions, 2, static_cast<double>(c.years.size()));
    // The index starts at 0 here, so the first year goes to element 3 and the first cohort to 14,
    // where the driver reads them with k = 1.
    for (std::size_t k = 0; k < c.years.size(); ++k)
      t.set(&JobOptions::AnalysisOptions, 3 + static_cast<int>(k), c.years[k]);
    t.set(&JobOptions::AnalysisOptions, 13, static_cast<double>(c.cohorts.size()));
    for (std::size_t k = 0; k < c.cohorts.size(); ++k)
      t.set(&JobOptions::AnalysisOptions, 14 + static_cast<int>(k), c.cohorts[k]);
    Recorder r;
    run_calibration_analyses(t.job, r.steps());
    EXPECT_EQ(r.calls, c.expected);
  }
}

TEST(AnalysisDriver, ListsLongerThanTheRecordHoldsStop) {
  PopulationTestJob t;
  // Adults must be on, or the marker branch would return before the list is counted.
  t.set(&JobOptions::ModelOptions, 18, 1);
  // One more than the ten years that fit in elements 3 to 12.
  t.set(&JobOptions::AnalysisOptions, 2, 11);
  Recorder r;
  const auto lines = fatal_lines([&] { run_calibration_analyses(t.job, r.steps()); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "AnalysisOptions element 2 asks for 11 cross-section years of the "
                      "calibration analysis");
  // The count is refused before the first calibration step is called, so the queue that runs on
  // failure is still empty.
  EXPECT_TRUE(r.calls.empty());
}

TEST(AnalysisDriver, NoAdultsMarkerFillsA1OfACopyOfItsTemplate) {
  TempRoot root;
  // The other cells and the second sheet are there to show that only A1 changes in the copy, while
  // the template keeps its "marker".
  root.write_file("analysis_files/no_adults.xls/sim_output.csv", "marker,label\nx,y\n");
  root.write_file("analysis_files/no_adults.xls/notes.csv", "kept\n");
  fs::create_directories(root.path() / "simulations" / "j");
  PopulationTestJob t;
  t.job.run.root_directory = root.path();
  t.job.run.job_directory = root.path() / "simulations" / "j";
  // Neither CSV output nor a closed workbook exchange changes the form.
  t.set(&JobOptions::AnalysisOptions, 33, 1);
  t.job.settings.CommsFlags[0] = 0;
  write_no_adults_marker(t.job);
  EXPECT_EQ(root.read_file("simulations/j/no_adults.xls/sim_output.csv"), "0,label\nx,y\n");
  EXPECT_EQ(root.read_file("simulations/j/no_adults.xls/notes.csv"), "kept\n");
  EXPECT_EQ(root.read_file("analysis_files/no_adults.xls/sim_output.csv"), "marker,label\nx,y\n");
}

TEST(AnalysisDriver, AJobThatOnlySolvedLoadsItsOwnSavedPopulation) {
  TempRoot root;
  PopulationTestJob t;
  t.job.run.job_directory = root.path() / "j";
  // The directory exists but is empty, so the load fails on the missing population file.
  fs::create_directories(t.job.run.job_directory);
  t.set(&JobOptions::AnalysisOptions, 41, 1);
  // No saved population: the reader's stop shows that the load was asked for.
  PopulationAnalysisSteps steps = population_analysis_steps();
  // The long file is the only analysis switched on and its step now does nothing, which leaves the
  // default load as the only step that can stop the run.
  steps.long_file = [](Job&) { return AnalysisWork{}; };
  const auto lines = fatal_lines([&] { run_population_analyses(t.job, steps); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "unable to open file that records reference population bounds");
}

}  // namespace
