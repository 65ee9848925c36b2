#include "simulation/unit_step/decision_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/nint.h"
#include "decisions/solution/slice_files.h"
#include "decisions/solution/solution_test_job.h"
#include "decisions/solution/solve_life_cycle_model.h"
#include "decisions/solution/solver_test_job.h"
#include "events/step_records.h"
#include "simulation/unit_step/unit_decisions_testing.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using V = SolutionVector;

// A per-age solver whose every value names its vector, age and point:
// 10000 k + 100 x age index + point.
void naming_solver(Job&, const AgeSolverInputs&, GridResultMatrix& results, int age_index,
                   std::int64_t first_cell, std::int64_t last_cell, std::int64_t& first_row,
                   std::int64_t& end_row) {
  for (std::int64_t point = first_cell; point <= last_cell; ++point)
    for (int k = 1; k <= kSolutionVectorCount; ++k)
      if (results.columns.has(static_cast<V>(k)))
        results.at(point, static_cast<V>(k)) =
            10000.0 * k + 100.0 * age_index + static_cast<double>(point);
  first_row = 0;
  end_row = last_cell - first_cell + 1;
}

SolutionServices naming_services() {
  SolutionServices services = stub_services();
  services.solve_age = naming_solver;
  return services;
}

struct RulesJob : SolutionTestJob {
  SimulationWork work;
  explicit RulesJob(std::vector<std::int64_t> points = {2, 1, 2, 1}, int first_age = 60,
                    double slices = 1)
      : SolutionTestJob(std::move(points), first_age) {
    options().GridOptions(6) = slices;
    job.settings.uses_solved_decisions = 1;
  }
  void solve(bool keep_in_memory = false) {
    solve_life_cycle_model(job, naming_services());
    if (!keep_in_memory) release_grid_solution(job);
  }
  // One pass over the ages in its order; the slice held after each age.
  std::vector<int> pass(int direction, DecisionRulePassState state = {}) {
    state.direction = direction;
    std::vector<int> held;
    start_decision_rule_pass(job, work, direction);
    const int ages = job.settings.age_count;
    for (int i = direction > 0 ? 1 : ages; direction > 0 ? i <= ages : i >= 1; i += direction) {
      work.age_index = i;
      set_up_age_decision_rules(job, work, state);
      check_age(i);
      held.push_back(work.slices.held_slice);
    }
    return held;
  }
  // Every vector present at the age holds its own values, point by point.
  void check_age(int i) {
    const ActiveSliceSolution& a = work.decisions;
    const SolutionLayout layout = solution_layout(job);
    ASSERT_EQ(a.active_grid_points, job.state_grid.points_per_age(i)) << i;
    EXPECT_EQ(a.active_dimension_count, 1);
    ASSERT_FALSE(a.current_axis_records.empty());
    EXPECT_EQ(a.current_axis_records[0].count, static_cast<double>(a.active_grid_points));
    for (int k = 1; k <= 9; ++k) {
      const auto v = static_cast<V>(k);
      ASSERT_EQ(a.vectors.has(v), layout.present_at_index(v, i)) << "vector " << k << " age " << i;
      if (!a.vectors.has(v)) continue;
      ASSERT_EQ(a.value_count(v), a.active_grid_points) << "vector " << k << " age " << i;
      for (std::int64_t point = 1; point <= a.active_grid_points; ++point)
        ASSERT_EQ(a.values(v)[point - 1], 10000.0 * k + 100.0 * i + static_cast<double>(point))
            << "vector " << k << " age " << i << " point " << point;
    }
    EXPECT_FALSE(a.vectors.has(V::kFirstFurtherValue));
  }
};

std::vector<int> held_at(const std::vector<int>& held, const std::vector<int>& indices) {
  std::vector<int> out;
  for (int i : indices) out.push_back(held[static_cast<std::size_t>(i - 1)]);
  return out;
}

}  // namespace

TEST(DecisionRules, FourSlicesOfFortyTwoAgesLoadAtTheirBoundariesBothWays) {
  RulesJob t(std::vector<std::int64_t>(42, 1), 20, 4);
  t.options().GridOptions(19) = 1;  // stream files
  t.solve();
  for (int k = 1; k <= 4; ++k) ASSERT_TRUE(fs::exists(t.grids(std::to_string(k) + ".uft")));

  const std::vector<int> forward = t.pass(1);
  // Slice 1 from index 1, 2 from 11, 3 from 21 and 4 (31 to 42) from 31.
  EXPECT_EQ(held_at(forward, {1, 10, 11, 20, 21, 30, 31, 41, 42}),
            (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 4}));

  const std::vector<int> backward = t.pass(-1, {.trial = 1, .backward_pass_ran = false});
  // Slice 4 at 42, 3 at 30, 2 at 20, 1 at 10; `backward` runs from index 42 down.
  auto at = [&](int i) { return backward[static_cast<std::size_t>(42 - i)]; };
  EXPECT_EQ((std::vector<int>{at(42), at(31), at(30), at(21), at(20), at(11), at(10), at(1)}),
            (std::vector<int>{4, 4, 3, 3, 2, 2, 1, 1}));

  // The forward pass after it finds slice 1 held and does not read it again.
  fs::remove(t.grids("1.uft"));
  t.pass(1, {.forward_iteration = 1, .first_period_of_sweep = true, .backward_pass_ran = true});
  // A later iteration of a many-slice job reads every slice again.
  EXPECT_EQ(fatal_lines([&] { t.pass(1, {.forward_iteration = 2}); }).front(),
            "problem opening grids file (2)");
}

TEST(DecisionRules, OneAgePerSliceIsReadStraightIntoTheAgeBothWaysInBothForms) {
  for (double form : {0.0, 1.0}) {
    RulesJob t({2, 1, 2, 1}, 60, 4);
    t.options().GridOptions(19) = form;
    t.options().EmploymentOptions(1) = 1;  // employment up to 61 only
    t.options().ModelOptions(33) = 1;      // risky share at every age
    t.solve();
    EXPECT_EQ(t.pass(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(t.work.slices.copy.vectors[0].empty());  // no slice copy is made
    EXPECT_EQ(t.pass(-1), (std::vector<int>{4, 3, 2, 1}));
  }
}

TEST(DecisionRules, VectorsUpToAnAgeStopTheirSectionWhereTheyEnd) {
  // Employment up to 61, contributions below 63, training up to 60, take-up
  // from 61 below 63, saving contributions everywhere; one slice read from
  // its text file, then two slices.
  for (double slices : {1.0, 2.0}) {
    RulesJob t({2, 1, 2, 1}, 60, slices);
    JobOptions& o = t.options();
    o.EmploymentOptions(1) = 1;
    o.PensionOptions(11) = 1, o.ModelOptions(5) = 61, o.PolicyParameters(59) = 1;
    t.job.settings.latest_pension_age = 63;
    o.ModelOptions(47) = 1;
    o.ModelOptions(64) = 1, o.EducationOptions(22) = 60;
    o.PolicyParameters(44) = 1, t.job.settings.earliest_pension_age = 61;
    o.ModelOptions(49) = 1;  // further value components follow in the file
    t.solve();
    SCOPED_TRACE(slices);
    t.pass(1);
    t.pass(-1);
  }
}

TEST(DecisionRules, AOneSliceJobSolvedInThisRunCutsItsAgesFromMemory) {
  RulesJob t;
  t.job.settings.save_grids_flag = 0;  // no file is written
  t.solve(true);
  ASSERT_FALSE(fs::exists(t.grids("1.dat")));
  t.options().ModelOptions(28) = 1;
  EXPECT_EQ(t.pass(1), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(t.pass(-1), (std::vector<int>{1, 1, 1, 1}));
  release_decision_rules(t.job, t.work);
  EXPECT_FALSE(t.job.grid_solution.allocated());
  EXPECT_FALSE(t.work.decisions.vectors.allocated());
}

TEST(DecisionRules, ASecondSimulationAfterTheRulesWereReleasedReadsTheSliceFile) {
  RulesJob t;
  t.solve(true);  // in memory, and saved to 1.dat
  t.options().ModelOptions(28) = 1;
  t.pass(1);
  release_decision_rules(t.job, t.work);
  EXPECT_FALSE(t.job.grid_solution.allocated());
  EXPECT_EQ(t.pass(1), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(t.pass(-1, {.trial = 2}), (std::vector<int>{1, 1, 1, 1}));
}

TEST(DecisionRules, OneSliceIsReadOnceAndKeptForLaterTrialsAndPeriods) {
  RulesJob t;
  t.solve();
  t.pass(-1);
  fs::remove(t.grids("1.dat"));
  t.pass(-1, {.trial = 2});
  t.pass(1, {.forward_iteration = 1, .first_period_of_sweep = false});
  t.pass(1, {.forward_iteration = 3});
  EXPECT_EQ(fatal_lines([&] { t.pass(1); }).front(), "problem opening grids file (1)");
}

TEST(DecisionRules, SliceFilesThatCannotBeReadStopNamingTheFile) {
  struct Case {
    double form;
    std::string content;  // of the slice file
    std::string message;
    std::string detail;  // after the file's name
  };
  const std::string four_reals(4 * 8, '\0');
  const Case cases[] = {
      {0, "", "Insufficient data to fill grid results 4",
       ": the file ends inside vector 1, which needs 6 values"},
      {0, "1\n2\n3\n4\n5\n6\n7\n8\n", "Insufficient data to fill grid results 4",
       ": the file ends inside vector 2, which needs 6 values"},
      {0, "1\n2\nx\n", "Error in reading grid results 4 - check code",
       ": vector 1 holds a value that is not a finite number (value 3 of the file); expected 6 "
       "finite numbers"},
      {0, "1\n2\n3\nnan\n", "Error in reading grid results 4 - check code",
       ": vector 1 holds a value that is not a finite number (value 4 of the file); expected 6 "
       "finite numbers"},
      {1, four_reals, "Insufficient data to fill grid results 4",
       ": the file ends inside vector 1, which needs 6 values"},
  };
  for (const Case& c : cases) {
    RulesJob t;
    t.options().GridOptions(19) = c.form;
    const fs::path file = t.grids(c.form > 0.5 ? "1.uft" : "1.dat");
    std::ofstream(file, std::ios::binary) << c.content;
    // The record of a finished solve on the job's grid, so that the read itself fails.
    const GridFileForm form = c.form > 0.5 ? GridFileForm::kStream : GridFileForm::kText;
    std::ofstream(slice_grid_record_path(file), std::ios::binary)
        << "grid " << slice_grid_fingerprint(t.job.state_grid.grid_axes, form) << "\nvalues 12\n";
    start_decision_rule_pass(t.job, t.work, 1);
    t.work.age_index = 1;
    std::string prompt;
    EXPECT_EQ(fatal_lines([&] { set_up_age_decision_rules(t.job, t.work, {}); }, &prompt),
              (std::vector<std::string>{c.message, file.string() + c.detail}));
    EXPECT_EQ(prompt, "press enter to exit");
  }
  RulesJob t;
  start_decision_rule_pass(t.job, t.work, -1);
  t.work.age_index = 4;
  EXPECT_EQ(
      fatal_lines([&] { set_up_age_decision_rules(t.job, t.work, {.direction = -1}); }),
      (std::vector<std::string>{"problem opening grids file (1)", t.grids("1.dat").string()}));
}

TEST(DecisionRules, TheRealSolversSlicesReadBackAsItsSolutionInMemory) {
  // The solver's test job solved for real by the per-age solver, once as one
  // slice kept in memory and once as two slices in stream files: every age's
  // rules are the same bits either way.
  auto solved = [](double slices, bool from_memory) {
    SolverTestJob s;
    TempRoot root;
    JobOptions& o = s.options();
    o.GridOptions(6) = slices;
    o.GridOptions(19) = 1;
    s.job().settings.save_grids_flag = 1;
    s.job().settings.uses_solved_decisions = 1;
    s.t.run.grids_directory = root.path();
    solve_life_cycle_model(s.job());
    if (from_memory) {
      o.ModelOptions(28) = 1;
    } else {
      release_grid_solution(s.job());
    }
    SimulationWork work;
    std::vector<std::vector<double>> rules;
    start_decision_rule_pass(s.job(), work, 1);
    for (int i = 1; i <= s.job().settings.age_count; ++i) {
      work.age_index = i;
      set_up_age_decision_rules(s.job(), work, {});
      for (int k = 1; k <= 9; ++k) {
        const auto v = static_cast<V>(k);
        if (!work.decisions.vectors.has(v)) continue;
        const Vec1<double>& x = work.decisions.vectors.vector(v);
        rules.emplace_back(x.data(), x.data() + x.size());
      }
    }
    return rules;
  };
  const auto memory = solved(1, true);
  ASSERT_FALSE(memory.empty());
  EXPECT_EQ(solved(1, false), memory);
  EXPECT_EQ(solved(2, false), memory);
}

TEST(DecisionRules, TheInterpolationTakesTheRulesAsSetUpFromMemoryOrFromSliceFiles) {
  // The unit-decisions job solved for real, once as one slice kept in
  // memory and once as two slices in stream files; at every age a unit at
  // the lowest nodes gets its decisions from the rules set up here, the same
  // bits from either source.
  auto decisions = [](double slices, bool from_memory) {
    UnitDecisionFixture f;
    TempRoot root;
    Job& job = f.job();
    job.options.GridOptions(6) = slices;
    job.options.GridOptions(19) = 1;
    job.settings.save_grids_flag = 1;
    f.solver.t.run.grids_directory = root.path();
    solve_life_cycle_model(job);
    if (from_memory)
      job.options.ModelOptions(28) = 1;
    else
      release_grid_solution(job);
    std::vector<double> out;
    start_decision_rule_pass(job, f.work, 1);
    for (int i = 1; i <= job.settings.age_count; ++i) {
      f.work.age_index = i;
      set_up_age_decision_rules(job, f.work, {});
      f.work.bounds = state_bounds_record(job, i);
      f.place_at_lowest_nodes(1, UnitDecisionFixture::kReference);
      f.run(1, UnitDecisionFixture::kReference, UnitDecisionFixture::kReference, f.record());
      const PopulationStore& p = f.pop();
      for (const StoreArray2* a : {&p.cons, &p.emp1, &p.emp2})
        out.push_back((*a)(1, UnitDecisionFixture::kReference));
    }
    return out;
  };
  const std::vector<double> memory = decisions(1, true);
  for (double x : memory) EXPECT_TRUE(std::isfinite(x));
  EXPECT_EQ(decisions(2, false), memory);
}
