/*
 * Runs the population simulation on a small test job whose services record their calls in a trace,
 * so that the order of the steps, the console text and the early stops can be compared exactly.
 * Further tests call the set-up, the cross-section year and the inheritance profile directly, with
 * tables of options and expected results. A stop of the program reaches the tests as an exception,
 * which lets them look at the job afterwards. Each case builds its own job, so no option or store
 * carries over.
 */
#include "simulation/driver/sim_population.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "simulation/driver/evolving_cross_section_year.h"
#include "simulation/driver/inheritance_age_profile.h"
#include "simulation/driver/simulation_driver_testing.h"
#include "simulation/driver/simulation_work_setup.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"

namespace {

using Lines = std::vector<std::string>;

// Reads the number at the start of each line and ignores what follows it. A heading or an empty
// line would make std::stod throw, so the text must hold numbers only.
std::vector<double> csv_column(const std::string& text) {
  std::vector<double> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) values.push_back(std::stod(line));
  return values;
}

TEST(SimPopulation, WithoutPassesStillInitialisesFixesTheYearUpratesSavesAndTimes) {
  DriverTestJob t;
  t.job.options.SimulationFrameOptions(4) = 0.5;
  t.job.options.SimulationFrameOptions(5) = 0.5;
  SIM_POPULATION(t.job, t.services);
  // The whole trace is compared, so an extra, missing or reordered call fails. The 0 after four of
  // the names is the period_by_period switch the driver hands to those services.
  EXPECT_EQ(t.trace, (Lines{"series", "histories", "cross-section 0", "unit records 0", "carers 0",
                            "labour 0", "uprate 2010 to 2012", "save", "release rules"}));
  EXPECT_TRUE(t.blocks.empty());
  // The smaller of the highest birth year plus the first age and the last
  // simulated year, both 2015 (2015 + 0.5 - 1 to the nearest year).
  EXPECT_EQ(t.job.settings.evolving_cross_section_year, 2015);
  const std::string text = t.console();
  // Searching backwards from position 0 gives 0 only when the text begins with these lines. The
  // elapsed time varies from run to run, so the expected text ends just before it.
  EXPECT_EQ(text.rfind("initialising the cross-section: histories, benefit units, carers and labour status\n"
                       "completed population initialisation\n"
                       "evolving cross-section projected to 2015\n"
                       "completed population generation in",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find(" minutes.\n"), std::string::npos);
}

TEST(SimPopulation, WithoutSavingSaysSoAndWithoutProgressPrintsNothing) {
  DriverTestJob t;
  t.job.settings.save_output_flag = 0;
  t.job.options.SimulationFrameOptions(4) = 0;
  t.job.options.SimulationFrameOptions(5) = 0;
  SIM_POPULATION(t.job, t.services);
  EXPECT_TRUE(t.traced("save").empty());
  EXPECT_NE(t.console().find("completed simulation of population\n"), std::string::npos);

  // The console stays wholly empty: the line that stands in for saving and the timing line are
  // both held back by the same setting.
  DriverTestJob quiet;
  quiet.job.settings.progress_messages_on = 0;
  quiet.job.settings.save_output_flag = 0;
  SIM_POPULATION(quiet.job, quiet.services);
  EXPECT_EQ(quiet.console(), "");
}

TEST(SimPopulation, PreconditionsStopWithTheirMessages) {
  DriverTestJob no_innovations;
  no_innovations.job.innovations.allocated = false;
  std::string prompt;
  EXPECT_EQ(fatal_lines([&] { SIM_POPULATION(no_innovations.job, no_innovations.services); },
                        &prompt),
            (Lines{"call to simulate population before innovations innitialised",
                   "please contact TOVEK for assistance"}));
  EXPECT_EQ(prompt, "press enter to exit");

  DriverTestJob no_store;
  no_store.job.population.cons.release();
  EXPECT_EQ(fatal_lines([&] { SIM_POPULATION(no_store.job, no_store.services); }),
            (Lines{"call to simulate population before simulation vectors innitialised",
                   "please contact TOVEK for assistance"}));
  // The checks come before the initialisation, so no service has been called when the run stops.
  EXPECT_TRUE(no_store.trace.empty());
}

TEST(SimPopulation, DemographicOnlyJobWritesItsTableAndEndsBeforeThePasses) {
  DriverTestJob t;
  TempRoot root;
  t.run.job_directory = root.path();
  t.job.options.AnalysisOptions(48) = 2;
  t.job.options.SimulationFrameOptions(11) = 1994;
  t.job.options.AnalysisOptions(49) = 1996;
  t.job.settings.first_table_age = 1;
  // Indexed by row, age position and child group; only the first group counts as births.
  Array3<double>& children = t.job.innovations.children_by_age;
  children.resize(DriverTestJob::kRows, DriverTestJob::kAges + 1, 2);
  children(1, 2, 1) = 1;  // rows 1 and 2 born 1995
  children(1, 3, 1) = 1;
  children(2, 4, 1) = 1;
  children(3, 2, 1) = 1;  // row 3 born 1996: 20 when it enters in 2016
  children(3, 1, 2) = 1;  // an older child, not a birth
  std::string prompt;
  try {
    SIM_POPULATION(t.job, t.services);
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.lines(), (Lines{"completed demographic analysis"}));
    prompt = end.prompt();
  }
  EXPECT_EQ(prompt, "press enter to exit");
  EXPECT_TRUE(t.blocks.empty());
  EXPECT_TRUE(t.traced("uprate").empty());
  // One value for each birth year of the parents from 1994 to 1996: no row was born in 1994, rows
  // 1 and 2 (1995) have 2 + 1 = 3 births, and row 3 (1996) has 1, its older child being left out.
  EXPECT_EQ(csv_column(root.read_file("dem_results.csv")), (std::vector<double>{0, 3, 1}));
}

TEST(SimPopulation, ForwardFlagsMarkEachRowsFirstPresentYearFromTheReferencePeriod) {
  DriverTestJob t;
  SimulationWork work;
  allocate_simulation_work(t.job, work);
  set_forward_projection_flags(t.job, work);
  const Array2<std::int32_t>& f = work.forward_projection_flags;
  ASSERT_EQ(f.extent(1), DriverTestJob::kRows);
  ASSERT_EQ(f.extent(2), DriverTestJob::kYears);
  // A row's first present year from the reference period is 1, its later years 2, and everything
  // else 0. Row 3 enters one year after rows 1 and 2, so its 1 stands in column 3 and its 2 in
  // column 4.
  const std::vector<std::vector<int>> expected = {
      {0, 1, 2, 2}, {0, 1, 2, 2}, {0, 0, 1, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int r = 1; r <= DriverTestJob::kRows; ++r)
    for (int c = 1; c <= DriverTestJob::kYears; ++c)
      EXPECT_EQ(f(r, c), expected[r - 1][c - 1]) << "row " << r << " column " << c;
  // The cross-section work points at the same array and holds no copy, so a change to a flag is
  // seen through both.
  EXPECT_EQ(work.cross_section.forward_projection_flags, &work.forward_projection_flags);
}

TEST(SimPopulation, WorkDataAndSwitchesFollowTheOptions) {
  struct Case {
    double sf61, sf66, e66, a48;
    bool cons_ind;
    int precomputed, period_by_period;
  };
  // The second and last cases together show that SimulationFrameOptions(61), not the presence of
  // cons_ind, turns on both switches. The fifth shows AnalysisOptions(48) at 1 undoing the
  // stepping by period that EconomyOptions(66) asks for in the third.
  const Case cases[] = {
      {0, 0, 0, 0, false, 0, 0}, {1, 0, 0, 0, true, 1, 1}, {0, 1, 0, 0, false, 0, 1},
      {0, 0, 1, 0, false, 0, 1}, {0, 0, 1, 1, false, 0, 0}, {0, 0, 0, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    DriverTestJob t;
    JobOptions& o = t.job.options;
    o.SimulationFrameOptions(61) = c.sf61;
    o.SimulationFrameOptions(66) = c.sf66;
    o.EconomyOptions(66) = c.e66;
    o.AnalysisOptions(48) = c.a48;
    o.PolicyParameters(12) = 20;
    o.PolicyParameters(13) = 23.4;
    if (c.cons_ind) t.job.population.cons_ind.allocate(DriverTestJob::kRows, DriverTestJob::kYears);
    t.job.settings.restore_minimum_wage = 1;
    SimulationWork work;
    allocate_simulation_work(t.job, work);
    EXPECT_EQ(work.precomputed_decisions, c.precomputed);
    EXPECT_EQ(work.period_by_period, c.period_by_period);
    EXPECT_EQ(work.user_tax_count, 3);
    EXPECT_EQ(work.reduced_form.allocated(), c.precomputed == 1);
    // One mark per row when cons_ind is held, otherwise an empty array and a null pointer in the
    // cross-section work.
    EXPECT_EQ(work.pending_transfer_marks.size(), c.cons_ind ? DriverTestJob::kRows : 0);
    EXPECT_EQ(work.cross_section.pending_transfer_marks != nullptr, c.cons_ind);
    // A single sweep keeps each leaving member's mark in its own column.
    const bool by_period = c.cons_ind && c.period_by_period == 0;
    EXPECT_EQ(work.cross_section.transfer_marks_by_period != nullptr, by_period);
    if (by_period) {
      EXPECT_EQ(work.transfer_marks_by_period.extent(2), t.job.population.years_held);
    }
    EXPECT_EQ(work.child_group_age_offsets.size(), 2);
    EXPECT_EQ(work.records_complete_year, 2015);
    EXPECT_EQ(o.EmploymentOptions(5), 1.0);
  }
}

TEST(SimPopulation, EvolvingCrossSectionYear) {
  struct Case {
    int store_full, last_full_year, recorded;
    double sf4, sf10;
    int expected;  // 0: the stop
  };
  // While the store is not full the recorded year is ignored: 1995 + 20 = 2015 in the first case,
  // and in the second 2000 + 20 = 2020 is cut to the last simulated year, 2015 + 3 - 1 = 2017.
  // Once it is full the last full year is taken, but one earlier than the recorded year, as 2015
  // against 2016, stops the run.
  const Case cases[] = {
      {0, 0, 2030, 3, 1995, 2015},  // the highest birth year plus the first age
      {0, 0, 0, 3, 2000, 2017},     // the last simulated year
      {1, 2016, 2016, 3, 2000, 2016},
      {1, 2017, 2016, 3, 2000, 2017},
      {1, 2015, 2016, 3, 2000, 0},
  };
  for (const Case& c : cases) {
    DriverTestJob t;
    t.job.options.SimulationFrameOptions(4) = c.sf4;
    t.job.options.SimulationFrameOptions(10) = c.sf10;
    t.job.settings.evolving_cross_section_year = c.recorded;
    CrossSectionStatus status;
    status.store_full = c.store_full;
    status.last_full_year = c.last_full_year;
    status.message = "kept";
    if (c.expected == 0) {
      EXPECT_EQ(fatal_lines([&] { fix_evolving_cross_section_year(t.job, status); }),
                (Lines{"problem identifying year to which evolving cross-section projected",
                       "please contact TOVEK for support"}));
      continue;
    }
    fix_evolving_cross_section_year(t.job, status);
    EXPECT_EQ(t.job.settings.evolving_cross_section_year, c.expected);
    // The store counts as full afterwards in either case, while the message is replaced only if it
    // was not full before.
    EXPECT_EQ(status.store_full, 1);
    EXPECT_EQ(status.message, c.store_full == 1 ? "kept"
                                                : "evolving cross-section projected to " +
                                                      std::to_string(c.expected));
  }
}

TEST(SimPopulation, CaptureMessageIsRepeatedBeforeTheCrossSectionYear) {
  DriverTestJob t;
  t.job.options.SimulationFrameOptions(4) = 0;
  t.job.options.SimulationFrameOptions(5) = 0;
  // Sets the status through the work data it is given, which shows that the driver later reports
  // from that same status. The year is 2015 + 0 - 1 = 2014.
  t.services.cross_sectional_initialisation = [](Job&, CrossSectionWork& work, std::int32_t,
                                                 std::int32_t&) {
    work.status.capture_flag = 1;
    work.status.capture_message = "proportion of population not captured =  0.2500";
  };
  SIM_POPULATION(t.job, t.services);
  EXPECT_NE(t.console().find("completed population initialisation\n"
                             "proportion of population not captured =  0.2500\n"
                             "evolving cross-section projected to 2014\n"),
            std::string::npos)
      << t.console();
}

TEST(SimPopulation, InheritanceAgeProfileRunsThroughItsSixPoints) {
  DriverTestJob t;
  t.job.options.ModelOptions(6) = 20;
  t.job.settings.age_count = 81;  // ages 20 to 100
  const double points[] = {10, 30, 20, 50, 0, 40};  // ages 29, 39, ..., 79
  for (int k = 0; k < 6; ++k) t.job.options.EconomyOptions(55 + k) = points[k];
  const Vec1<double> profile = inheritance_age_profile(t.job);
  ASSERT_EQ(profile.size(), 81);
  struct Case {
    int age;
    double weight;
  };
  // Weights run linearly between the points, and the end segments are carried on outwards. Below
  // age 29 the slope is 2 a year, so age 25 gets 10 - 8 = 2, and age 20 would get -8 but is held
  // at 0. Above 79 the slope is 4 a year with no upper limit: age 100 gets 40 + 84 = 124.
  const Case cases[] = {{20, 0.0},  {25, 2.0},  {29, 10.0}, {39, 30.0}, {44, 25.0},
                        {49, 20.0}, {59, 50.0}, {64, 25.0}, {69, 0.0},  {74, 20.0},
                        {79, 40.0}, {89, 80.0}, {100, 124.0}};
  // The first age, 20, is element 1 of the profile, hence age - 19.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(profile(c.age - 19), c.weight) << "age " << c.age;
}

}  // namespace
