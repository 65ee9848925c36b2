/*
 * Checks adjust_dependent_options by setting option elements in a RulesHarness, calling it once
 * and reading back the options and settings. The table-driven tests build a new harness for each
 * case, because the adjustments overwrite options in place and a second call would start from
 * changed values.
 */
#include "jobs/option_adjustments.h"

#include <gtest/gtest.h>

#include "jobs/option_rules_testing.h"

using namespace col;

TEST(OptionAdjustments, EducationDefaultsAndDependentSwitches) {
  RulesHarness h;
  // Only the dependent switches are set. The expected zeros rest on their parents, such as
  // ModelOptions 62, 45 and 26, being 0 in the harness.
  h.set({{ED, 1, 4}, {ED, 2, 2}, {ED, 3, 1}, {ED, 10, 1}, {ED, 17, 1}, {ED, 112, 1},
         {AN, 35, 1}, {AN, 37, 1}, {MO, 41, 1}, {HE, 4, 1}, {HE, 5, 1}, {HE, 6, 1}, {EM, 12, 1},
         {PO, 14, 1}, {PO, 20, 1}});
  JobSettings& s = h.job().settings;
  // Each setting starts away from its reset value, so a reset can be told from an untouched
  // default.
  s.value_accuracy_level = 2;
  s.restore_minimum_wage = 1;
  s.population_reuse_allowed = 1;
  s.time_endowment = 0.5;
  adjust_dependent_options(h.job());
  for (const auto& [column, element, value] :
       std::initializer_list<OptionValue>{{ED, 1, 2}, {ED, 2, 1}, {ED, 3, 0}, {ED, 10, 0},
                                          {ED, 17, 0}, {ED, 112, 0}, {AN, 35, 0}, {AN, 37, 0},
                                          {MO, 41, 1}, {HE, 4, 0}, {HE, 5, 0}, {HE, 6, 0},
                                          {EM, 12, 0}, {PO, 14, 0}, {PO, 20, 0}})
    EXPECT_EQ(h.at(column, element), value) << column << "/" << element;
  EXPECT_EQ(s.value_accuracy_level, 0);
  EXPECT_EQ(s.restore_minimum_wage, 0);
  EXPECT_EQ(s.population_reuse_allowed, 0);
  EXPECT_EQ(s.time_endowment, 1.0);
  EXPECT_TRUE(h.console_lines().empty());
  EXPECT_EQ(h.job().warnings.warning_count(), 0);
}

TEST(OptionAdjustments, ProjectionsOnlyWithOneTask) {
  RulesHarness h;
  h.set({{MO, 41, 1}});
  // The flag multiplies element 41, so 0 clears it; the test above leaves the flag alone and the
  // element stays 1.
  h.job().settings.CommsFlags[0] = 0;
  adjust_dependent_options(h.job());
  EXPECT_EQ(h.at(MO, 41), 0);
}

TEST(OptionAdjustments, StartingRecordsLimitedToThePopulationAskedFor) {
  const struct {
    double requested;
    int records, expected;
  } cases[] = {{500, 2000, 500}, {3000, 2000, 2000}, {0.4, 2000, 2000}, {0.6, 2000, 1}};
  // The request only ever lowers the count: 3000 leaves 2000, 0.4 counts as no request, and 0.6
  // passes the 0.5 threshold and rounds to 1.
  for (const auto& c : cases) {
    RulesHarness h;
    h.set({{SF, 2, c.requested}});
    h.job().settings.starting_record_count = c.records;
    adjust_dependent_options(h.job());
    EXPECT_EQ(h.job().settings.starting_record_count, c.expected) << c.requested;
  }
}

TEST(OptionAdjustments, EducationLevelsKeptWhenEducationModelled) {
  const struct {
    double states, graduates, levels_after;
  } cases[] = {{3, 1, 1}, {2, 1, 0}, {2, 0, 1}};
  // Element 10 survives with more than two states or with element 2 off. ModelOptions 62 must be
  // on, or elements 1 and 2 would first be overwritten with 2 and 1.
  for (const auto& c : cases) {
    RulesHarness h;
    h.set({{MO, 62, 1}, {ED, 1, c.states}, {ED, 2, c.graduates}, {ED, 10, 1}});
    adjust_dependent_options(h.job());
    EXPECT_EQ(h.at(ED, 10), c.levels_after) << c.states << " " << c.graduates;
  }
}

TEST(OptionAdjustments, PensionAndExpectationSharesSumBelowOne) {
  // a = PensionOptions 20 x 43 x 12 (decision costs with the endogenous decision on);
  // b = ExpectationOptions 28 when ModelOptions 47 is on.
  const struct {
    double e26, e11, e20, e43, e12, e47, x28;
    double pension43, expectation28;
  } cases[] = {
      {1, 1, 1, 0.7, 1, 1, 0.5, 0.7 * 0.99995 / 1.2, 0.5 * 0.99995 / 1.2},
      {1, 1, 1, 0.6, 1, 1, 0.400005, 0.6, 0.400005},
      {1, 0, 1, 0.7, 0.5, 1, 0.2, 0.35, 0.2},      // no decision: a = 0, 43 x 12
      {1, 1, 1, 0.7, 1, 0, 0.9, 0.7, 0.9},         // 47 off: 28 neither counted nor changed
      {0, 1, 1, 0.7, 0.5, 1, 0.5, 0.35, 0.5},      // no personal pensions: a = 0, 43 x 12
  };
  // In the first case 0.7 + 0.5 = 1.2, so both shares are scaled by 0.99995 / 1.2. In the second
  // the sum is 1.000005, within the 0.00001 tolerance, and both stay as they are.
  for (const auto& c : cases) {
    RulesHarness h;
    h.set({{MO, 26, c.e26}, {PO, 11, c.e11}, {PO, 20, c.e20}, {PO, 43, c.e43}, {PO, 12, c.e12},
           {MO, 47, c.e47}, {XO, 28, c.x28}});
    adjust_dependent_options(h.job());
    EXPECT_DOUBLE_EQ(h.at(PO, 43), c.pension43) << c.e43 << " " << c.x28;
    EXPECT_DOUBLE_EQ(h.at(XO, 28), c.expectation28) << c.e43 << " " << c.x28;
  }
}
