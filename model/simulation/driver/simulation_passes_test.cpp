/*
 * Runs whole simulations on the small recorded job and checks the order of passes, trials,
 * iterations, periods and family steps through the trace, the block calls and the console text.
 * Where flags or the trial counter have to behave in a special way, a test puts in its own block
 * loop, which decides when iterations and trials end. Options and services are set before the run,
 * since the run reads them. The last two tests call the block split and the child group offsets
 * directly.
 */
#include "simulation/driver/simulation_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulation/driver/block_split.h"
#include "simulation/driver/sim_population.h"
#include "simulation/driver/simulation_age_loop.h"
#include "simulation/driver/simulation_driver_testing.h"
#include "testing/fatal_lines.h"

namespace {

using Lines = std::vector<std::string>;

// The console text after the initialisation line, up to the lines of the end.
std::string pass_text(const DriverTestJob& t) {
  const std::string text = t.console();
  const std::string start = "completed population initialisation\n";
  const std::size_t from = text.find(start);
  const std::size_t to = text.find("evolving cross-section projected to");
  // If either marker is missing the whole text comes back, so a failed comparison shows everything
  // that was printed.
  if (from == std::string::npos || to == std::string::npos) return text;
  return text.substr(from + start.size(), to - from - start.size());
}

// Trace entries from `first` (inclusive) to the uprating (exclusive), with the
// block calls and decision-rule set-ups left out.
Lines between_passes(const DriverTestJob& t) {
  Lines found;
  for (const std::string& line : t.trace) {
    // The search returns 0 just when the line starts with the prefix. Everything from the uprating
    // on belongs to the end of the run.
    if (line.rfind("uprate", 0) == 0) break;
    // The prefix "rules" drops both the pass and the age entries.
    if (line.rfind("block", 0) == 0 || line.rfind("rules", 0) == 0 ||
        line.rfind("prepare", 0) == 0)
      continue;
    found.push_back(line);
  }
  return found;
}

// What a forward step does to a later year's flag without ending its period.
void move_a_later_flag(SimulationWork& work) { work.forward_projection_flags(2, 4) = 1; }

void backward_only(DriverTestJob& t) {
  // Element 4 at 0 makes -1 the last direction and element 5 at 1 makes it the first, so the
  // direction loop runs once.
  t.job.options.SimulationFrameOptions(4) = 0;
  t.job.options.SimulationFrameOptions(5) = 1;
}
void forward_only(DriverTestJob& t) {
  t.job.options.SimulationFrameOptions(4) = 3;
  // No years back: the first direction is 1, and the window starts at the reference period itself.
  t.job.options.SimulationFrameOptions(5) = 0;
}

TEST(SimulationPasses, BackwardOnlyWithoutInheritanceTrialsRunsOneTrial) {
  DriverTestJob t;
  backward_only(t);
  SIM_POPULATION(t.job, t.services);
  // The recorder leaves the trial counter at 0, so one downward sweep over three ages is the whole
  // run.
  EXPECT_EQ(t.block_ages(), (Lines{"-1:3", "-1:2", "-1:1"}));
  for (const BlockCall& b : t.blocks) {
    EXPECT_EQ(b.first_period, 1);  // the reference period less one year back
    EXPECT_EQ(b.last_period, 4);
    EXPECT_EQ(b.block_size, 1);    // fewer than 240 rows: one row per block
    // Equals the row count because blocks are numbered from 0 and the highest one may be empty.
    EXPECT_EQ(b.highest_block, 4);
    // The recorded bounds depend on the age index, so index 3 must arrive as -3 and 1003. Bounds
    // left over from another age would show up here.
    EXPECT_EQ(b.lower_wealth, -b.age_index);
    EXPECT_EQ(b.upper_wealth, 1000 + b.age_index);
    EXPECT_EQ(b.policy_flag_1, 1);
    EXPECT_EQ(b.policy_flag_2, 1);
  }
  EXPECT_TRUE(t.traced("income components").empty());
  // A backward sweep returns before the deaths that close a forward one.
  EXPECT_TRUE(t.traced("deaths").empty());
  EXPECT_EQ(pass_text(t), "simulating population backward through time\n"
                          "simulating age 22...21...20\n");
}

TEST(SimulationPasses, InheritanceTrialsRepeatWhileUnitsAreCounted) {
  DriverTestJob t;
  backward_only(t);
  t.job.options.EconomyOptions(53) = 1000;
  const int counts[] = {3, 2, 0};  // units counted by trials 1, 2, 3
  int trial = 0;
  t.services.block_loop = [&](Job&, SimulationWork& work, const BlockLoopArguments&, int& counter) {
    // Counts at age index 1, which a backward sweep reaches last, so the array is read once per
    // trial. The 3 and the 2 each ask for another trial, and the 0 ends the pass.
    if (work.age_index == 1) counter += counts[trial++];
  };
  SIM_POPULATION(t.job, t.services);
  EXPECT_EQ(trial, 3);
  // Trial 2 prints the 3 units counted by trial 1 with value 1000, and trial 3 the 2 units of
  // trial 2 with 2000: the value grows by element 53 with each further trial.
  EXPECT_EQ(pass_text(t), "simulating population backward through time\n"
                          "simulating age 22...21...20\n"
                          "inheritance trial iteration 2\n"
                          "testing 3 households at inheritance value 1000\n"
                          "simulating age 22...21...20\n"
                          "inheritance trial iteration 3\n"
                          "testing 2 households at inheritance value 2000\n"
                          "simulating age 22...21...20\n");
}

TEST(SimulationPasses, TrialElevenAndLaterStayOnOneLineWithTheirDots) {
  DriverTestJob t;
  backward_only(t);
  t.job.options.EconomyOptions(53) = 500;
  // Turns on the decision rule calls, whose trace entries are counted below; the block loop put in
  // here records nothing.
  t.job.settings.uses_solved_decisions = 1;
  int trial = 0;
  t.services.block_loop = [&](Job&, SimulationWork& work, const BlockLoopArguments&, int& counter) {
    // The age test comes first, so the trial number rises once per sweep. Trials 1 to 11 leave a
    // count of 1 and trial 12 leaves 0.
    if (work.age_index == 1 && ++trial < 12) counter = 1;
  };
  SIM_POPULATION(t.job, t.services);
  const std::string text = pass_text(t);
  // From trial 11 the style is sparse dots, so the count and value share one line. Ten steps of
  // 500 give 5000 at trial 11, and eleven give 5500 at trial 12.
  EXPECT_NE(text.find("simulating age 22...21...20\n"
                      "trial iteration 11 testing 1 households at inheritance value 5000.\n"
                      "trial iteration 12 testing 1 households at inheritance value 5500.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("trial iteration 13"), std::string::npos);
  const Lines rules = t.traced("rules age 1");
  ASSERT_EQ(rules.size(), 12u);
  // The backward flag is still 0 in the last trial, as it is set once the trials are over.
  EXPECT_EQ(rules.back(), "rules age 1 trial 12 iteration 1 first 1 after back 0");
  EXPECT_EQ(t.traced("rules pass -1").size(), 12u);
}

TEST(SimulationPasses, ForwardOnlyIteratesUntilNoFlagIsLeftThenAppliesDeaths) {
  DriverTestJob t;
  forward_only(t);
  // Asks for the couples to be harmonised, which needs an earlier backward pass. The expected
  // trace has neither that step nor the income update.
  t.job.options.ModelOptions(18) = 1;
  // Each forward age loop projects the first row still flagged.
  t.services.block_loop = [&](Job& j, SimulationWork& work, const BlockLoopArguments& a, int&) {
    t.blocks.push_back(t.block_call(work, a));
    // Flags change at the last age alone, so one call of the age loop clears one row.
    if (work.age_index != j.settings.age_count) return;
    Array2<std::int32_t>& f = work.forward_projection_flags;
    for (int r = 1; r <= f.extent(1); ++r) {
      bool flagged = false;
      for (int c = 1; c <= f.extent(2); ++c) flagged = flagged || f(r, c) > 0;
      if (!flagged) continue;
      for (int c = 1; c <= f.extent(2); ++c) f(r, c) = 0;
      // Leaves after one row. The job starts with 8 flags, 3 each for rows 1 and 2 and 2 for row
      // 3, so the iterations leave 5, then 2, then 0.
      return;
    }
  };
  SIM_POPULATION(t.job, t.services);
  // Three iterations of three ages.
  ASSERT_EQ(t.blocks.size(), 9u);
  for (const BlockCall& b : t.blocks) {
    EXPECT_EQ(b.direction, 1);
    EXPECT_EQ(b.first_period, 2);
    EXPECT_EQ(b.last_period, 4);
  }
  // With four year columns the deaths run for 1 to 3, after the last iteration and not between
  // iterations.
  EXPECT_EQ(between_passes(t),
            (Lines{"series", "histories", "cross-section 0", "unit records 0", "carers 0",
                   "labour 0", "deaths 1", "deaths 2", "deaths 3"}));
  EXPECT_EQ(pass_text(t), "simulating population forward through time\n"
                          "simulating age 20...21...22\n"
                          "forward projection iteration 2\n"
                          "5 benefit units require forward projections\n"
                          "simulating age 20...21...22\n"
                          "forward projection iteration 3\n"
                          "2 benefit units require forward projections\n"
                          "simulating age 20...21...22\n");
}

TEST(SimulationPasses, ForwardIterationElevenKeepsItsCountOnTheDottedLine) {
  DriverTestJob t;
  forward_only(t);
  int loops = 0;
  // Ten loops that move a flag on without projecting anything, then the last.
  t.services.block_loop = [&](Job& j, SimulationWork& work, const BlockLoopArguments& a, int&) {
    if (work.age_index != j.settings.age_count) return;
    if (++loops == 11) return DriverTestJob::clear_window(work, a);
    std::int32_t& flag = work.forward_projection_flags(1, 3);
    // Switching between 1 and 2 alters the array, which satisfies the iteration check, yet the
    // flag stays positive. The count therefore remains 8 until loop 11 clears the window.
    flag = flag == 1 ? 2 : 1;
  };
  SIM_POPULATION(t.job, t.services);
  // Iteration 10 still prints age by age over three lines; iteration 11 reaches the dotted style
  // and puts its count on the same line.
  EXPECT_NE(pass_text(t).find("forward projection iteration 10\n"
                              "8 benefit units require forward projections\n"
                              "simulating age 20...21...22\n"
                              "forward projection iteration 11 8 benefit units require forward "
                              "projections.\n"),
            std::string::npos)
      << pass_text(t);
}

TEST(SimulationPasses, ForwardIterationThatMovesNoFlagStops) {
  DriverTestJob t;
  forward_only(t);
  // Does nothing, so the flags after iteration 1 equal the copy taken before it while 8 are still
  // positive.
  t.services.block_loop = [](Job&, SimulationWork&, const BlockLoopArguments&, int&) {};
  // The search goes by column first. No positive flag is found in column 1, so row 1 in column 2
  // is the first one named.
  EXPECT_EQ(fatal_lines([&] { SIM_POPULATION(t.job, t.services); }),
            (Lines{"forward projection iteration 1 changed no forward projection flag",
                   "8 benefit units still require forward projections, the first row 1, year "
                   "column 2",
                   "please contact TOVEK for support"}));
}

TEST(SimulationPasses, ForwardPassAfterBackwardPassUpdatesIncomesAndHarmonisesCouples) {
  DriverTestJob t;
  t.job.options.ModelOptions(18) = 1;
  // Makes the decision rule steps appear in the trace, which shows their order against the blocks.
  t.job.settings.uses_solved_decisions = 1;
  SIM_POPULATION(t.job, t.services);
  EXPECT_EQ(t.block_ages(), (Lines{"-1:3", "-1:2", "-1:1", "1:1", "1:2", "1:3"}));
  // Skips the six initialisation entries and takes the next sixteen: ten of the backward sweep,
  // two updates, and four up to the first forward block.
  const Lines middle(t.trace.begin() + 6, t.trace.begin() + 22);
  // Rules come before the unit decisions and these before the blocks at each age. The income
  // update and harmonising fall between the passes, before the forward rules start.
  EXPECT_EQ(middle, (Lines{"rules pass -1",
                           "rules age 3 trial 1 iteration 1 first 1 after back 0",
                           "prepare decisions 3",
                           "block -1:3",
                           "rules age 2 trial 1 iteration 1 first 1 after back 0",
                           "prepare decisions 2",
                           "block -1:2",
                           "rules age 1 trial 1 iteration 1 first 1 after back 0",
                           "prepare decisions 1",
                           "block -1:1",
                           "income components",
                           "harmonise",
                           "rules pass 1",
                           "rules age 1 trial 1 iteration 1 first 1 after back 1",
                           "prepare decisions 1",
                           "block 1:1"}));

  DriverTestJob no_adults;
  SIM_POPULATION(no_adults.job, no_adults.services);
  // Without option 18 the income update still follows the backward pass, but the couples are left
  // as they are.
  EXPECT_EQ(no_adults.traced("income components").size(), 1u);
  EXPECT_TRUE(no_adults.traced("harmonise").empty());
}

TEST(SimulationPasses, PeriodByPeriodRunsTheFamilyStepsAndEndsEachPeriod) {
  DriverTestJob t;
  forward_only(t);
  JobOptions& o = t.job.options;
  o.EconomyOptions(66) = 1;            // evolving cross-section: period by period
  o.SimulationFrameOptions(10) = 1996;  // immigration into the years before 2016
  // The child and carer steps run if these arrays are present, so both are allocated to bring the
  // two steps into the trace.
  t.job.population.nkd_all.allocate(DriverTestJob::kRows, DriverTestJob::kYears, 1);
  t.job.population.carer.allocate(DriverTestJob::kRows, DriverTestJob::kYears);
  // Period 3 needs a second iteration.
  int period3_loops = 0;
  t.services.block_loop = [&](Job& j, SimulationWork& work, const BlockLoopArguments& a, int&) {
    t.blocks.push_back(t.block_call(work, a));
    if (work.age_index != j.settings.age_count) return;
    // Leaves the flags of period 3 positive, which forces another iteration. The change in column
    // 4 keeps the iteration check from stopping the run.
    if (a.first_period == 3 && ++period3_loops < 2) return move_a_later_flag(work);
    DriverTestJob::clear_window(work, a);
  };
  SIM_POPULATION(t.job, t.services);
  // Household and child steps name the next column, the others their own. Migration follows period
  // 2, year 2015, but not period 3, as 2016 is not below the limit of 2016. Period 4 is the last
  // column and adds no entries.
  EXPECT_EQ(between_passes(t),
            (Lines{"series", "histories", "cross-section 1", "unit records 1", "carers 1",
                   "labour 1",
                   "births 2", "spouses 2", "household 3 rows 4", "children 3", "carer 2",
                   "labour status 2", "deaths 2", "emigration 3", "immigration 3 rows 5",
                   "births 3", "spouses 3", "household 4 rows 5", "children 4", "carer 3",
                   "labour status 3", "deaths 3"}));
  // Four rows at the start and one from the single immigration step.
  EXPECT_EQ(t.job.population.unit_count, 5);
  ASSERT_EQ(t.blocks.size(), 12u);
  // Three ages for each iteration: one iteration in periods 2 and 4, two in period 3.
  const int windows[] = {2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4};
  for (std::size_t k = 0; k < t.blocks.size(); ++k) {
    EXPECT_EQ(t.blocks[k].first_period, windows[k]);
    EXPECT_EQ(t.blocks[k].last_period, windows[k]);
  }
  EXPECT_EQ(t.blocks[9].highest_block, 5);  // the immigrant's row is stepped in period 4
  // The bar in the line for 2016 stands where the second iteration of that period began.
  EXPECT_EQ(pass_text(t), "simulating population forward through time\n"
                          "projecting data for 2015.. \n"
                          "projecting data for 2016..|.. \n"
                          "projecting data for 2017.. \n");
}

TEST(SimulationPasses, PeriodByPeriodDataYearsRunOnlyTheEntrantsUnlessReprojected) {
  struct Case {
    double sf42;
    Lines steps;
  };
  // The full steps begin at column 3 here. For period 2 a value of 0 still runs births and spouse
  // records, while 1 leaves just the deaths. Child and carer steps are absent because their arrays
  // are not allocated.
  const Case cases[] = {
      {0, {"births 2", "spouses 2", "deaths 2", "births 3", "spouses 3", "household 4 rows 4",
           "labour status 3", "deaths 3"}},
      {1, {"deaths 2", "births 3", "spouses 3", "household 4 rows 4", "labour status 3",
           "deaths 3"}},
  };
  for (const Case& c : cases) {
    DriverTestJob t;
    forward_only(t);
    // This is element 66 of the frame options. The migration steps look at the one in the economy
    // options, which stays unset, so none are expected.
    t.job.options.SimulationFrameOptions(66) = 1;
    t.job.options.SimulationFrameOptions(42) = c.sf42;
    t.job.settings.demographic_projection_start_year = 2016;  // the family events from period 3
    SIM_POPULATION(t.job, t.services);
    Lines steps = between_passes(t);
    // Drops the six initialisation entries, leaving the steps of the periods.
    steps.erase(steps.begin(), steps.begin() + 6);
    EXPECT_EQ(steps, c.steps) << "element 42 " << c.sf42;
  }
}

TEST(SimulationPasses, ReducedFormDecisionsRunBeforeTheBlocksOfTheirPeriods) {
  DriverTestJob t;
  t.job.options.SimulationFrameOptions(61) = 1;  // precomputed, and so period by period
  int period2_loops = 0;
  t.services.block_loop = [&](Job& j, SimulationWork& work, const BlockLoopArguments& a, int&) {
    // Backward calls leave the flags alone, so the forward periods still have work to do.
    if (a.direction < 0 || work.age_index != j.settings.age_count) return;
    // Gives period 2 a second iteration, to show that its decisions are not made twice.
    if (a.first_period == 2 && ++period2_loops < 2) return move_a_later_flag(work);
    DriverTestJob::clear_window(work, a);
  };
  SIM_POPULATION(t.job, t.services);
  // The backward sweep covers column 1, before the reference period, from age index 3 down. Each
  // forward period then has one entry per age, period 2 included although its age loop ran twice.
  EXPECT_EQ(t.traced("reduced form"),
            (Lines{"reduced form age 3 periods 1..1 w -1", "reduced form age 2 periods 1..1 w -1",
                   "reduced form age 1 periods 1..1 w -1", "reduced form age 1 periods 2..2 w 1",
                   "reduced form age 2 periods 2..2 w 1", "reduced form age 3 periods 2..2 w 1",
                   "reduced form age 1 periods 3..3 w 1", "reduced form age 2 periods 3..3 w 1",
                   "reduced form age 3 periods 3..3 w 1", "reduced form age 1 periods 4..4 w 1",
                   "reduced form age 2 periods 4..4 w 1", "reduced form age 3 periods 4..4 w 1"}));
}

TEST(SimulationPasses, ComparisonJobsRepeatEveryPassAndTheBaseIndexRebuildsTheGrid) {
  DriverTestJob t;
  t.job.options.ModelOptions(40) = 1;
  t.job.settings.comparison_job_count = 2;
  t.services.rebuild_state_grid = [&](Job& j) {
    t.note("grid");
    // A count of 1 would give a highest block of 1, so the check for 4 below fails unless the
    // driver restores the count after the rebuild.
    j.population.unit_count = 1;  // restored to the rows in use before the passes
  };
  SIM_POPULATION(t.job, t.services);
  // Indices 0, 1 and 2 make three sweeps in each direction.
  EXPECT_EQ(t.block_ages(), (Lines{"-1:3", "-1:2", "-1:1", "-1:3", "-1:2", "-1:1", "-1:3", "-1:2",
                                   "-1:1", "1:1", "1:2", "1:3", "1:1", "1:2", "1:3", "1:1", "1:2",
                                   "1:3"}));
  // Index 0 occurs once in the backward pass and once in the forward pass, and the two comparison
  // jobs ask for no grid.
  EXPECT_EQ(t.traced("grid").size(), 2u);
  // Backward indices run 2, 1, 0: the grid is rebuilt before the third sweep.
  const std::vector<std::string>& trace = t.trace;
  const auto first_grid = std::find(trace.begin(), trace.end(), "grid");
  // Age index 1 ends a backward sweep, so two such entries mean that the sweeps of indices 2 and 1
  // are complete.
  EXPECT_EQ(std::count(trace.begin(), first_grid, "block -1:1"), 2);
  for (const BlockCall& b : t.blocks) EXPECT_EQ(b.highest_block, 4);

  // Value 2 of comparison job 2 asks for its own grid: rebuilt before index 2
  // and index 0 of each pass.
  DriverTestJob own;
  own.job.options.ModelOptions(40) = 1;
  own.job.settings.comparison_job_count = 2;
  // Jobs take six values each, counted from 0 here, so value 2 of job 2 is at 1 * 6 + 1 = 7.
  own.job.settings.comparison_job_settings[(2 - 1) * 6 + 1] = 1;
  own.services.rebuild_state_grid = [&](Job&) { own.note("grid"); };
  SIM_POPULATION(own.job, own.services);
  // Two rebuilds in each of two passes; index 1 goes without.
  EXPECT_EQ(own.traced("grid").size(), 4u);
}

TEST(SimulationPasses, BlocksOfAboutATwoHundredAndFortiethOfTheRows) {
  struct Case {
    std::int32_t rows, size, highest;
  };
  // The expected size is the rows divided by 240, rounded down but at least 1: 479 gives 1, 480
  // gives 2 and 1000 gives 4. The highest block is the rows divided by that size, so 1000 rows
  // give 250.
  const Case cases[] = {{0, 1, 0},     {1, 1, 1},     {239, 1, 239},  {240, 1, 240},
                        {479, 1, 479}, {480, 2, 240}, {1000, 4, 250}, {2400, 10, 240}};
  for (const Case& c : cases) {
    const BlockSplit split = block_split(c.rows);
    EXPECT_EQ(split.block_size, c.size) << c.rows << " rows";
    EXPECT_EQ(split.highest_block, c.highest) << c.rows << " rows";
    // Every row in exactly one block, the last block possibly empty.
    std::int32_t covered = 0;
    // Includes the highest block itself. For 1000 rows in blocks of 4, blocks 0 to 249 cover
    // everything and block 250 starts at row 1000, adding min(1004, 1000) - 1000 = 0.
    for (std::int32_t i = 0; i <= split.highest_block; ++i)
      covered += std::max(0, std::min((i + 1) * split.block_size, c.rows) - i * split.block_size);
    EXPECT_EQ(covered, c.rows);
  }
}

TEST(SimulationPasses, ChildGroupAgeOffsetsCountFromEachGroupsParentAge) {
  DriverTestJob t;
  SimulationWork work;
  // The function takes the number of groups from the size of this array, so it must be sized
  // before the first call.
  work.child_group_age_offsets.resize(2);
  struct Case {
    int age, group1, group2;
  };
  // The groups' parent ages are 21 and 30. Age 20 is below both and gives 99 twice, an exact match
  // gives 0, and 45 gives 45 - 21 = 24 and 45 - 30 = 15.
  const Case cases[] = {{20, 99, 99}, {21, 0, 99}, {29, 8, 99}, {30, 9, 0}, {45, 24, 15}};
  for (const Case& c : cases) {
    // The same work object serves all cases, which works because each call fills the array with 99
    // before setting offsets.
    set_child_group_age_offsets(t.job, work, c.age);
    EXPECT_EQ(work.child_group_age_offsets(1), c.group1) << "age " << c.age;
    EXPECT_EQ(work.child_group_age_offsets(2), c.group2) << "age " << c.age;
  }
}

}  // namespace
