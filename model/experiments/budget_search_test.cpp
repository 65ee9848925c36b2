#include "experiments/budget_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/run_stopwatch.h"
#include "experiments/budget_trial.h"
#include "experiments/trial_settings.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"
#include "testing/test_job.h"

namespace {

struct TrialSeen {
  double baseline, factor;
  TrialSettings settings;
};

// A stand-in trial whose budget change is f(factor) and whose value function
// is 10 + factor, with the services the search calls recorded.
struct SearchHarness {
  TestJob t;
  std::function<double(double)> f;
  std::vector<TrialSeen> trials;
  std::vector<std::string> calls;

  explicit SearchHarness(std::function<double(double)> change) : f(std::move(change)) {
    t.options().ModelOptions(74) = 2;  // PolicyParameters element 67
    start_run_stopwatch(t.run.stopwatch);
  }
  BudgetSearchServices services() {
    BudgetSearchServices s;
    s.trial = [this](Job& job, double baseline, double factor, double& change, double& value) {
      trials.push_back({baseline, factor, current_trial_settings(job)});
      change = f(factor);
      value = 10 + factor;
    };
    s.read_baseline = [this](Job&, double& baseline) {
      calls.push_back("read baseline");
      baseline = 42;
    };
    s.init_innovations = [this](Job& job) {
      calls.push_back("init innovations");
      job.innovations.allocated = true;
    };
    s.save_and_release_innovations = [this](Job& job) {
      calls.push_back("save and release innovations");
      job.innovations.allocated = false;
    };
    s.release_population = [this](Job&) { calls.push_back("release population"); };
    return s;
  }
  std::vector<double> factors() const {
    std::vector<double> x;
    for (const TrialSeen& seen : trials) x.push_back(seen.factor);
    return x;
  }
  std::string output() const { return t.out.str(); }
};

void expect_factors_start(const std::vector<double>& seen, const std::vector<double>& expected) {
  ASSERT_GE(seen.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_NEAR(seen[k], expected[k], 1e-12) << "trial " << k + 1;
}

TEST(BudgetSearch, FindsTheRootOfALinearBudgetChangeFromEachBracketingStart) {
  struct Case {
    const char* name;
    double start, slope, root;
    std::vector<double> first_trials;
  };
  const Case cases[] = {
      // Opposite signs at once: the third trial is the midpoint.
      {"bracketed", 0.5, 3, 0.537, {0.4, 0.6, 0.5}},
      // Both below zero: the pair moves up until the upper change is 0 or more.
      {"moves up", 0.5, 1, 0.83, {0.4, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85}},
      // Both above zero: the pair moves down until the lower change is 0 or less.
      {"moves down", 0.0, 2, -0.12, {-0.1, 0.1, -0.15}},
      // A zero at factor 0: the tolerance's floor ends the refinement.
      {"zero at 0", 0.05, 2, 0.0, {-0.05, 0.15}},
  };
  for (const Case& c : cases) {
    SearchHarness h([&](double x) { return c.slope * (x - c.root); });
    h.t.options().PolicyParameters(67) = c.start;
    double value = 0;
    BudgetSearchArguments args;
    args.value_function = &value;
    double factor = c.start;
    args.factor = &factor;
    budget_search(h.t.job, args, h.services());
    const double tolerance = std::max(2e-4 * std::fabs(c.root), 1e-6);
    EXPECT_NEAR(factor, c.root, tolerance) << c.name;
    EXPECT_NEAR(value, 10 + c.root, tolerance) << c.name;
    expect_factors_start(h.factors(), c.first_trials);
    EXPECT_LT(h.trials.size(), 30u) << c.name;
    EXPECT_EQ(h.output().find("no bracket"), std::string::npos) << c.name;
  }
}

// Budget changes that do not rise with the factor, a bracket already within
// the tolerance, and the limits of both stages.
TEST(BudgetSearch, EndsWithoutRefinementOrAtItsLimitsWithAMessage) {
  struct Case {
    const char* name;
    std::function<double(double)> f;
    double lower, upper;
    BudgetSearchLimits limits;
    std::vector<double> trials;
    double result;
    const char* message;  // empty: none
  };
  const BudgetSearchLimits standard;
  const Case cases[] = {
      {"falling: 5 and 3, then 5.5",
       [](double x) { return 5 - 10 * (x - 0.4); },
       0.4,
       0.6,
       standard,
       {0.4, 0.6, 0.35},
       0.4,
       " no bracket of a zero of the budget change was found: factors  0.3500 and  0.4000 give "
       "budget changes      5.50 and      5.00 (expected the budget change to rise with the "
       "factor)"},
      {"within the tolerance",
       [](double x) { return x - 1.00005; },
       1.0,
       1.0001,
       standard,
       {1.0, 1.0001},
       1.00005,
       ""},
      {"bracketing limit",
       [](double x) { return 1 + x; },
       -0.1,
       0.1,
       {1e-6, 3, 100},
       {-0.1, 0.1, -0.15, -0.2, -0.25},
       -0.25,
       " no bracket of a zero of the budget change was found in 3 moves: factors -0.2500 and "
       "-0.2000 give budget changes      0.75 and      0.80"},
      {"refinement limit",
       [](double x) { return x - 0.01; },
       -0.1,
       0.9,
       {1e-6, 100, 1},
       {-0.1, 0.9, 0.4},
       (-0.1 + 0.4) / 2,
       " the bracket of the zero of the budget change did not narrow to the tolerance in 1 "
       "trials: factors -0.1000 and  0.4000 give budget changes     -0.11 and      0.39"},
  };
  for (const Case& c : cases) {
    SearchHarness h(c.f);
    double factor = 0, value = 0;
    BudgetSearchArguments args;
    args.lower = &c.lower;
    args.upper = &c.upper;
    args.factor = &factor;
    args.value_function = &value;
    budget_search(h.t.job, args, h.services(), c.limits);
    ASSERT_EQ(h.trials.size(), c.trials.size()) << c.name;
    expect_factors_start(h.factors(), c.trials);
    EXPECT_NEAR(factor, c.result, 1e-12) << c.name;
    EXPECT_NEAR(value, 10 + c.result, 1e-12) << c.name;
    const std::string out = h.output();
    if (*c.message) {
      EXPECT_EQ(out.rfind(std::string(c.message) + "\n", 0), 0u) << out;
    } else {
      EXPECT_EQ(out.rfind(" adjustment factor: ", 0), 0u) << out;
    }
    // Only a bracket narrowed to the tolerance closes with a result; any
    // other end says that there is none.
    const bool found = !*c.message;
    const std::string result_line =
        std::string(found ? " adjustment factor: "
                          : " no budget-neutral adjustment factor found; factor left: ") +
        experiment_number_field(factor, 4, 7, 2) + " value function: " +
        format_timing_number(value) + " time: ";
    EXPECT_NE(out.find(result_line), std::string::npos) << out;
    const std::string last = found ? " budget search complete\n"
                                   : std::string(c.message) + "\n" + result_line;
    EXPECT_NE(out.find(last), std::string::npos) << c.name << "\n" << out;
    const std::string closing =
        found ? " budget search complete\n" : " budget search ended without a result\n";
    EXPECT_EQ(out.substr(out.size() - closing.size()), closing) << c.name;
    if (!found) {
      EXPECT_EQ(out.find("budget search complete"), std::string::npos) << c.name;
    }
  }
}

// Budget changes with a step: the search names the trials on both sides of
// a fall (a change not monotone in the factor) as soon as they show it and
// again in its closing lines, and a bracket narrowed onto the step is no zero.
TEST(BudgetSearch, SaysWhenTheChangeIsNotMonotoneOrTheBracketHoldsAJump) {
  struct Case {
    const char* name;
    std::function<double(double)> f;
    BudgetSearchLimits limits;
    bool monotone, jump, found;
  };
  const BudgetSearchLimits few_moves{1e-6, 3, 100};
  const Case cases[] = {
      {"a fall at 0.03", [](double x) { return 2 * x + (x > 0.03 ? -1.0 : 0.5); }, {}, false,
       true, false},
      {"a rise at 0.03", [](double x) { return x + (x > 0.03 ? 1.0 : -1.0); }, {}, true, true,
       false},
      {"a fall below -0.05, no bracket",
       [](double x) { return x - 0.02 + (x < -0.05 ? 1.0 : 0.0); }, few_moves, false, false,
       false},
      {"linear", [](double x) { return 3 * (x - 0.02); }, {}, true, false, true},
  };
  for (const Case& c : cases) {
    SearchHarness h(c.f);
    budget_search(h.t.job, BudgetSearchArguments{}, h.services(), c.limits);
    const std::string out = h.output();
    const std::string closing = out.substr(out.rfind(" budget search"));
    const std::size_t first_note = out.find("not monotone in the factor");
    const std::size_t result = out.find(c.found ? " adjustment factor: "
                                                : " no budget-neutral adjustment factor found");
    EXPECT_EQ(first_note != std::string::npos, !c.monotone) << c.name << "\n" << out;
    EXPECT_EQ(out.find("jumps between the last two trials") != std::string::npos, c.jump)
        << c.name << "\n" << out;
    EXPECT_EQ(closing, c.found ? " budget search complete\n"
                               : " budget search ended without a result\n")
        << c.name << "\n" << out;
    if (!c.monotone) {
      // Printed once among the trials' lines and once more before the result.
      const std::size_t again = out.find("not monotone in the factor", first_note + 1);
      ASSERT_NE(again, std::string::npos) << c.name;
      EXPECT_LT(again, out.rfind(" no budget-neutral adjustment factor found")) << c.name;
      EXPECT_LT(first_note, out.rfind("adjustment factor: ", again) - 1) << c.name;
      EXPECT_NE(out.find(" the budget change is not monotone in the factor: it rises from"),
                std::string::npos);
    }
    EXPECT_NE(result, std::string::npos) << c.name << "\n" << out;
  }
}

// The jump of the first case names the two final trials, one on each side
// of 0.03, and their changes, which are nowhere near 0.
TEST(BudgetSearch, AJumpIsNamedByTheTwoTrialsAroundIt) {
  SearchHarness h([](double x) { return 2 * x + (x > 0.03 ? -1.0 : 0.5); });
  budget_search(h.t.job, BudgetSearchArguments{}, h.services());
  const std::string out = h.output();
  const std::size_t at = out.find(" the budget change jumps between the last two trials, factors ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  double x1 = 0, x2 = 0, f1 = 0, f2 = 0;
  ASSERT_EQ(std::sscanf(line.c_str(),
                        " the budget change jumps between the last two trials, factors %lf and "
                        "%lf give budget changes %lf and %lf",
                        &x1, &x2, &f1, &f2),
            4)
      << line;
  // The factors with six decimals, one on each side of the step.
  EXPECT_NEAR(x1, 0.03, 1e-5) << line;
  EXPECT_NEAR(x2, 0.03, 1e-5) << line;
  EXPECT_NE(x1, x2) << line;
  EXPECT_EQ(std::min(f1, f2), -0.94) << line;
  EXPECT_EQ(std::max(f1, f2), 0.56) << line;
  EXPECT_NE(line.find(": no budget-neutral factor lies between them"), std::string::npos) << line;
}

// The deduction (element 66, ModelOptions element 74 = 1) is tax item 9,
// which the measure does not count: the search says so before its first
// trial and in its closing lines. The shift of the band rates (element 67)
// is counted: no such line.
TEST(BudgetSearch, SaysThatAnInstrumentTheMeasureDoesNotCountHasNoDirectEffect) {
  for (const double element74 : {1.0, 2.0}) {
    SearchHarness h([](double x) { return x - 0.0782; });
    h.t.options().ModelOptions(74) = element74;
    budget_search(h.t.job, BudgetSearchArguments{}, h.services());
    const std::string out = h.output();
    const std::string note =
        " the adjustment instrument, PolicyParameters element 66 (the earnings deduction, tax "
        "item 9), has no direct effect on the budget measure: its budget changes come from the "
        "households' responses alone\n";
    if (element74 == 1.0) {
      EXPECT_EQ(out.find(note), 0u) << out;
      EXPECT_LT(out.find(note, 1), out.rfind(" adjustment factor: ")) << out;
      EXPECT_NE(out.find(note, 1), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("no direct effect"), std::string::npos) << out;
    }
  }
}

// A search starts its own bb_stats.csv: the rows of an earlier search, and
// the broken last row of one that was killed, move to bb_stats_previous.csv
// (replacing an older one) instead of standing ahead of the new rows, which
// keep their four numbers.
TEST(BudgetSearch, StartsItsOwnStatsFileAndKeepsTheEarlierRowsApart) {
  TempRoot root;
  root.write_file("bb_stats_previous.csv", "older\n");
  root.write_file("bb_stats.csv", "0.1,0.07,12.5,0.5\n0.2,0.27,40");
  SearchHarness h([](double x) { return x - 0.03; });
  h.t.run.job_directory = root.path();
  BudgetSearchServices services = h.services();
  const auto trial = services.trial;
  services.trial = [&](Job& job, double baseline, double factor, double& change, double& value) {
    trial(job, baseline, factor, change, value);
    append_budget_stats_row(root.path() / "bb_stats.csv", 1.5, factor, change, value);
  };
  budget_search(h.t.job, BudgetSearchArguments{}, services);
  EXPECT_EQ(root.read_file("bb_stats_previous.csv"), "0.1,0.07,12.5,0.5\n0.2,0.27,40");
  const std::string rows = root.read_file("bb_stats.csv");
  EXPECT_EQ(rows.rfind("1.5,-0.10,-0.130,9.9\n1.5,0.10,0.07,10.1\n", 0), 0u) << rows;
  std::size_t lines = 0;
  for (const char ch : rows) lines += ch == '\n';
  EXPECT_EQ(lines, h.trials.size());
  // Without an earlier file nothing is kept apart.
  TempRoot fresh;
  SearchHarness g([](double x) { return x - 0.03; });
  g.t.run.job_directory = fresh.path();
  budget_search(g.t.job, BudgetSearchArguments{}, g.services());
  EXPECT_FALSE(std::filesystem::exists(fresh.path() / "bb_stats_previous.csv"));
}

TEST(BudgetSearch, QuietTrialsKeepTheirResultsAndTheSettingsComeBack) {
  SearchHarness h([](double x) { return x - 0.03; });
  JobSettings& js = h.t.job.settings;
  h.t.options().GridOptions(6) = 3;
  js.save_grids_flag = 1;
  js.save_output_flag = 1;
  js.progress_messages_on = 0;
  js.population_reuse_allowed = 0;
  js.start_from_cross_section = 1;
  budget_search(h.t.job, BudgetSearchArguments{}, h.services());
  ASSERT_GE(h.trials.size(), 3u);
  for (std::size_t k = 0; k < h.trials.size(); ++k) {
    const TrialSettings& s = h.trials[k].settings;
    EXPECT_EQ(s.grid_slices, 1);
    EXPECT_EQ(s.save_grids_flag, 0);
    EXPECT_EQ(s.save_output_flag, 0);
    EXPECT_EQ(s.progress_messages_on, 0);
    EXPECT_EQ(s.population_reuse_allowed, 1);
    EXPECT_EQ(s.population_from_data_flag, k == 0 ? 1 : 0) << "trial " << k + 1;
    EXPECT_EQ(h.trials[k].baseline, 42);
  }
  const TrialSettings after = current_trial_settings(h.t.job);
  EXPECT_EQ(after.grid_slices, 3);
  EXPECT_EQ(after.save_grids_flag, 1);
  EXPECT_EQ(after.save_output_flag, 1);
  EXPECT_EQ(after.progress_messages_on, 1);
  EXPECT_EQ(after.population_reuse_allowed, 0);
  EXPECT_EQ(after.population_from_data_flag, 1);
  // The start came from the instrument, PolicyParameters element 67 (0).
  expect_factors_start(h.factors(), {-0.1, 0.1, 0.0});
}

TEST(BudgetSearch, SavesAndFreesOnlyTheInnovationsItCreated) {
  for (const bool present_before : {false, true}) {
    SearchHarness h([](double x) { return x; });
    h.t.job.innovations.allocated = present_before;
    budget_search(h.t.job, BudgetSearchArguments{}, h.services());
    const std::vector<std::string> created{"read baseline", "init innovations",
                                           "save and release innovations", "release population"};
    EXPECT_EQ(h.calls, present_before ? std::vector<std::string>{"read baseline"} : created);
    EXPECT_EQ(h.t.job.innovations.allocated, present_before);
  }
}

TEST(BudgetSearch, ABaselineArgumentOfMinus999AsksForTheBaseline) {
  struct Case {
    double given, used, returned;
    bool read;
  };
  const Case cases[] = {{-999, 42, 42, true}, {-999.4, 42, 42, true}, {7.5, 7.5, 7.5, false}};
  for (const Case& c : cases) {
    SearchHarness h([](double x) { return x; });
    double baseline = c.given;
    BudgetSearchArguments args;
    args.baseline = &baseline;
    budget_search(h.t.job, args, h.services());
    EXPECT_EQ(h.trials.front().baseline, c.used);
    EXPECT_EQ(baseline, c.returned);
    EXPECT_EQ(!h.calls.empty() && h.calls.front() == "read baseline", c.read);
  }
}

TEST(BudgetSearch, AValueFunctionAskedForInCrossSectionModeStops) {
  SearchHarness h([](double x) { return x; });
  h.t.options().ModelOptions(72) = 1;
  double value = 0;
  BudgetSearchArguments args;
  args.value_function = &value;
  EXPECT_EQ(fatal_lines([&] { budget_search(h.t.job, args, h.services()); }),
            (std::vector<std::string>{"call to report value function from budget_search",
                                      "this facility has not been programmed-up properly"}));
  EXPECT_TRUE(h.trials.empty());
}

}  // namespace
