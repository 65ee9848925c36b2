/*
 * Tests the projection, its report text, the memory check within a whole solve, the reading of
 * memory figures and the limits on the slice count. The cases use a small job of four ages, and
 * those that need memory figures supply their own, so the check's outcome does not depend on the
 * host. Whole solves are judged by what they leave behind: console text, logged warnings, the
 * slice option and the slice files.
 */
#include "decisions/solution/solution_resources.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decisions/solution/solution_test_job.h"
#include "decisions/solution/solve_life_cycle_model.h"
#include "population/saved_population_read_ahead.h"
#include "testing/fatal_lines.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr double kGigabyte = 1073741824.0;

// The newline at the end of a text adds no empty line, and an empty text gives no lines at all.
Lines lines_of(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

SolutionServices with_memory(double physical_gb, double commit_gb) {
  SolutionServices services = stub_services();
  // Only the memory reader of the stub services is replaced. The figures are captured by value
  // because the function outlives this call.
  services.system_memory = [=] {
    return std::optional<SystemMemory>{SystemMemory{physical_gb * kGigabyte, commit_gb * kGigabyte}};
  };
  return services;
}

}  // namespace

TEST(SolutionResources, ProjectionOfEachSliceFromItsPointCounts) {
  // Ages 60 to 63 of 2, 1, 2 and 1 points, two slices; employment up to 61
  // adds two vectors over the 3 points of slice 1.
  SolutionTestJob t;
  t.options().EmploymentOptions(1) = 1;
  const SliceSplit split{2, 2};
  // Flag 0 moves the program's own share from 2 to 5 GB and must leave disk space and time alone.
  for (const int comms : {0, 1}) {
    t.job.settings.CommsFlags[0] = comms;
    const ResourceProjection p = project_solution_resources(t.job, split);
    // A gigabyte holds 2^27 = 134217728 reals. Slice 1 has 3 points times 4 vectors = 12 reals,
    // slice 2 has 3 points times 2 = 6. The divisor is a power of two, so the quotients are exact,
    // and the sums below add in the order the code does, which allows exact comparison.
    const double slice1 = 12.0 / 134217728.0, slice2 = 6.0 / 134217728.0;
    EXPECT_EQ(p.memory_gb, slice1 + (comms == 1 ? 5.0 : 2.0) + 6.0);
    EXPECT_EQ(p.disk_gb, slice1 + slice2);
    EXPECT_EQ(p.minutes_per_core, 80.0 * p.disk_gb * 24.0 / 18.93 * 2268.0 / 804.0);
  }
  // Every option vector counted once per point, the age-dependent ones by their counts.
  SolutionLayout all;
  all.risky_choice = all.isa_saving = all.quasi_hyperbolic = true;
  SlicePointCounts counts;
  // The counters are set by hand, so the age-dependent vectors count although their switches are
  // off in this layout. The total is 60 + 8 + 3 + 2 + 1 = 74.
  counts.counts = {10, 4, 3, 2, 1};
  EXPECT_EQ(slice_solution_reals(all, counts), 10 * 6 + 2 * 4 + 3 + 2 + 1);
}

// The saved population read at the load and held through the solve counts
// in the memory the solve needs, by the bytes of its arrays.
TEST(SolutionResources, ASavedPopulationHeldFromTheLoadCountsInTheMemoryNeed) {
  SolutionTestJob t;
  const SliceSplit split{2, 2};
  // Taken before anything is attached to the job, so the difference below is the held population
  // alone.
  const double without = project_solution_resources(t.job, split).memory_gb;
  EXPECT_EQ(kept_population_gigabytes(t.job), 0.0);
  auto ahead = std::make_shared<SavedPopulationReadAhead>();
  ahead->store.cons.allocate(1000, 12);
  ahead->store.spouse_link.allocate(1000, 12);  // 4-byte links
  ahead->store.age.allocate(1000, 12);
  t.job.saved_population_read_ahead = ahead;
  // Two arrays of 8-byte elements and one of 4-byte elements make 20 bytes for each of 12000
  // cells, 240000 bytes in all.
  const double held = (2 * 8.0 + 4.0) * 1000 * 12 / kGigabyte;
  EXPECT_DOUBLE_EQ(kept_population_gigabytes(t.job), held);
  // The code adds the held part before the slice and the fixed 6 GB, so the last bits may differ
  // from this sum and exact equality would be too strict.
  EXPECT_DOUBLE_EQ(project_solution_resources(t.job, split).memory_gb, without + held);
}

TEST(SolutionResources, ReportLinesByTimeAndSize) {
  // The times sit on the unit limits: 999 is still minutes, 3600 still hours, and 3601 is the
  // first shown in days. The sizes cover whole numbers, rounding up, and the padded four-digit
  // form.
  const struct {
    double minutes, memory, disk;
    Lines lines;
  } cases[] = {
      {12.5, 10.0, 0.0,
       {"Projected time to evaluate utility solutions =   12.50 minutes per core (vCPU)",
        "Projected time for full simulation =   52.50 minutes per core (vCPU)",
        "Projected memory required for simulation is 10 GB",
        "Projected disk space required for simulation is 0 GB"}},
      {999.0, 10.2, 1234.5,
       {"Projected time to evaluate utility solutions =   999.0 minutes per core (vCPU)",
        "Projected time for full simulation =   1039. minutes per core (vCPU)",
        "Projected memory required for simulation is 11 GB",
        "Projected disk space required for simulation is  1235 GB"}},
      {3600.0, 99.5, 9.2,
       {"Projected time to evaluate utility solutions =   60.00 hours per core (vCPU)",
        "Projected time for full simulation =   60.67 hours per core (vCPU)",
        "Projected memory required for simulation is 100 GB",
        "Projected disk space required for simulation is 10 GB"}},
      {3601.0, 11.0, 1.0,
       {"Projected time to evaluate utility solutions =   2.501 days per core (vCPU)",
        "Projected time for full simulation =   2.528 days per core (vCPU)",
        "Projected memory required for simulation is 11 GB",
        "Projected disk space required for simulation is 1 GB"}},
  };
  // The projection is initialised in its member order of memory, disk, minutes, whereas a case
  // lists the minutes first.
  for (const auto& c : cases)
    EXPECT_EQ(projection_report_lines({c.memory, c.disk, c.minutes}), c.lines) << c.minutes;
  // Just past the minutes limit: 999.5 / 60 = 16.66.
  EXPECT_EQ(projection_report_lines({0, 0, 999.5})[0],
            "Projected time to evaluate utility solutions =   16.66 hours per core (vCPU)");
}

TEST(SolutionResources, MemoryThatFitsPrintsNothing) {
  SolutionTestJob t;
  // Element 42 switches the projection on; without it the silence expected below would prove
  // nothing about the check.
  t.options().ModelOptions(42) = 1;
  t.options().GridOptions(6) = 2;
  // With progress messages off, the console holds only what the check prints.
  t.job.settings.progress_messages_on = 0;
  solve_life_cycle_model(t.job, with_memory(64, 64));
  EXPECT_EQ(t.out.str(), "");
  EXPECT_EQ(t.job.warnings.warning_count(), 0);
  EXPECT_EQ(t.options().GridOptions(6), 2.0);
}

TEST(SolutionResources, ShortMemoryRaisesToOneAgePerSliceAndLogs195) {
  SolutionTestJob t;
  t.options().ModelOptions(42) = 1;
  t.options().GridOptions(6) = 2;
  t.job.settings.progress_messages_on = 0;
  t.job.warnings.create();
  // Physical memory between the two slicings' needs.
  const double two = project_solution_resources(t.job, {2, 2}).memory_gb;
  const double four = project_solution_resources(t.job, {4, 1}).memory_gb;
  // Without a gap between the two needs, no memory figure could fail the first pass and fit the
  // second.
  ASSERT_LT(four, two);
  // Dividing by 0.9 cancels the margin of the check, so the usable physical memory lies halfway
  // between the two needs. The commit limit of 1000 GB keeps the other condition out of play.
  solve_life_cycle_model(t.job, with_memory((two + four) / 2 / 0.9, 1000));
  EXPECT_EQ(lines_of(t.out.str()),
            (Lines{"WARNING: the model as set up is likely to exceed available system",
                   "memory, which will cause the model to crash",
                   "model will now check if it can fix the problem",
                   "SUCCESS: model has increased number of grid slices to permit",
                   "evaluation on available computing memory (BE7)"}));
  // The raise stays in the job's options after the solve.
  EXPECT_EQ(t.options().GridOptions(6), 4.0);
  ASSERT_EQ(t.job.warnings.warning_count(), 1);
  EXPECT_EQ(t.job.warnings.entry(1), 195);
  // Solved one age per slice: four slice files and no link files.
  for (const char* name : {"1.dat", "2.dat", "3.dat", "4.dat"}) EXPECT_TRUE(fs::exists(t.grids(name)));
  EXPECT_FALSE(fs::exists(t.grids("2a.dat")));
}

TEST(SolutionResources, ShortMemoryAtOneAgePerSliceAsksAndSolves) {
  SolutionTestJob t;
  t.options().ModelOptions(42) = 1;
  // There are already as many slices as ages, so the check has nothing left to raise.
  t.options().GridOptions(6) = 4;
  t.job.settings.progress_messages_on = 0;
  t.job.warnings.create();
  // 1 GB is below the fixed 8 GB of the projection, so no slicing could fit.
  solve_life_cycle_model(t.job, with_memory(1, 1));
  EXPECT_EQ(lines_of(t.out.str()),
            (Lines{"WARNING: the model as set up is likely to exceed available system",
                   "memory, which will cause the model to crash",
                   "consider altering terms of requested simulation",
                   "otherwise press enter to continue"}));
  // Warning 195 belongs to a successful raise, and none took place here.
  EXPECT_EQ(t.job.warnings.warning_count(), 0);
  // The oldest slice's file shows that the solve went on after the prompt.
  EXPECT_TRUE(fs::exists(t.grids("4.dat")));
}

TEST(SolutionResources, ProjectionSwitches) {
  // element 41 (projections only), element 42 (projection on), limited analysis.
  const struct {
    // A report needs element 41 above 0.5 together with element 42, and a limited analysis
    // suppresses it. The value 0.5 itself is not above the limit, so that job is solved.
    double e41, e42, e23;
    bool report, solved;
  } cases[] = {
      {1, 0, 0, false, true},  {1, 1, 0, true, false},  {0.5, 1, 0, false, true},
      {1, 1, 1, false, true},  {0, 0, 0, false, true},
  };
  for (const auto& c : cases) {
    SolutionTestJob t;
    t.options().ModelOptions(41) = c.e41;
    t.options().ModelOptions(42) = c.e42;
    t.options().ModelOptions(23) = c.e23;
    t.options().ModelOptions(24) = 63;
    t.options().ModelOptions(25) = 60;
    t.job.settings.progress_messages_on = 0;
    std::string prompt;
    bool ended = false;
    try {
      // So little memory fails any check that runs, which would then print its warning. Empty
      // output therefore shows that no check was made.
      solve_life_cycle_model(t.job, with_memory(0.001, 0.001));
    } catch (const ProgramEnd& end) {
      // The program's end arrives as an exception, which lets the test go on and look at the
      // prompt.
      ended = true;
      prompt = end.prompt();
    }
    EXPECT_EQ(ended, c.report) << c.e41 << " " << c.e42;
    // The first slice file stands for a solve that ran; a projections-only job must not leave one.
    EXPECT_EQ(fs::exists(t.grids("1.dat")), c.solved) << c.e41 << " " << c.e42;
    const Lines lines = lines_of(t.out.str());
    if (c.report) {
      ASSERT_EQ(lines.size(), 4u);
      // 2 GB for the program plus the fixed 6 GB. The slice itself is far below 0.0001 GB, so
      // rounding up does not make it 9.
      EXPECT_EQ(lines[2], "Projected memory required for simulation is 8 GB");
      EXPECT_EQ(prompt, "press enter to exit");
    } else if (c.e41 == 0 && c.e42 == 0) {
      EXPECT_TRUE(lines.empty());
    } else {
      // No report; the memory check runs only below 0.5.
      EXPECT_TRUE(lines.empty() || lines[0].find("Projected") == std::string::npos);
    }
  }
}

TEST(SolutionResources, UnreadableMemoryFiguresSkipTheCheck) {
  SolutionTestJob t;
  t.options().ModelOptions(42) = 1;
  t.job.settings.progress_messages_on = 0;
  // The stub services supply no memory figures, so the check gives up with one line and the solve
  // still runs.
  solve_life_cycle_model(t.job, stub_services());
  EXPECT_EQ(lines_of(t.out.str()),
            Lines{"the system's memory figures could not be read: memory check skipped"});
  EXPECT_TRUE(fs::exists(t.grids("1.dat")));
}

TEST(SolutionResources, MemoryFiguresFromMeminfo) {
  // The figures are in units of 1024 bytes, and the line between the two wanted ones has to be
  // skipped.
  const auto figures = parse_meminfo("MemTotal:       24682080 kB\nMemFree: 1 kB\nCommitLimit:    12341040 kB\n");
  ASSERT_TRUE(figures.has_value());
  EXPECT_EQ(figures->physical_bytes, 24682080.0 * 1024);
  EXPECT_EQ(figures->commit_limit_bytes, 12341040.0 * 1024);
  // Both figures are required: a missing line, a value that is not a number, or a key that merely
  // begins with the wanted name yields no result at all.
  for (const char* text : {"MemTotal: 100 kB\n", "CommitLimit: 5 kB\n", "MemTotal: x kB\nCommitLimit: 5 kB\n",
                           "MemTotalX: 5 kB\nCommitLimit: 5 kB\n", ""})
    EXPECT_FALSE(parse_meminfo(text).has_value()) << text;
  // This reads the host's real figures, so it passes only where the system provides them, and
  // nothing beyond their being positive can be expected.
  const auto machine = query_system_memory();
  ASSERT_TRUE(machine.has_value());
  EXPECT_GT(machine->physical_bytes, 0.0);
  EXPECT_GT(machine->commit_limit_bytes, 0.0);
}

TEST(SolutionResources, SliceCountMustGiveOneToOneSlicePerAge) {
  // 0.99 would round to 1 but is refused for being below 1. 2.6 is accepted: it rounds to 3
  // slices, and 4 / 2.6 still leaves one whole age for each.
  const struct {
    double slices;
    bool refused;
  } cases[] = {{0, true}, {0.99, true}, {-2, true}, {1, false}, {2.6, false},
               {4, false}, {4.4, true}, {5, true}, {NAN, true}};
  for (const auto& c : cases) {
    SolutionTestJob t;
    t.options().GridOptions(6) = c.slices;
    if (!c.refused) {
      EXPECT_NO_THROW(check_grid_slice_count(t.job)) << c.slices;
      // An accepted value produces no stop, so there are no lines to compare.
      continue;
    }
    const Lines lines = fatal_lines([&] { check_grid_slice_count(t.job); });
    ASSERT_EQ(lines.size(), 2u) << c.slices;
    EXPECT_EQ(lines[1], "it must be at least 1 and at most the number of ages, 4");
  }
  SolutionTestJob t;
  t.options().GridOptions(6) = 0;
  // The %g format prints the option as 0, without decimals.
  EXPECT_EQ(fatal_lines([&] { check_grid_slice_count(t.job); }).at(0),
            "the number of grid slices (GridOptions element 6) is 0:");
}
