/*
 * Checks the quadrature copies and the table extents by running each function over a list of named
 * cases. Every case builds a fresh ExpectationTestJob, so options set for one do not reach the
 * next.
 */
#include "decisions/expectations/expectation_tables.h"

#include <gtest/gtest.h>

#include "decisions/expectations/expectation_test_support.h"

namespace {

// The fixture puts ModelOptions(5) at 60, so ages 59, 60 and 70 fall below, on and above the
// limit. An expected count of 1 stands for an absent shock.
TEST(ExpectationQuadrature, CopiesPerShockByAge) {
  const struct {
    const char* name;
    double points, estimated, training_effect;
    int age;
    int n, earnings, wage_effect;
  } cases[] = {
      {"at Emax only the base rule", 3, 1, 1, 60, 3, 1, 1},
      {"above Emax", 3, 1, 1, 70, 3, 1, 1},
      {"below Emax without training effect: earnings only", 3, 1, 0, 59, 3, 3, 1},
      {"below Emax with both", 3, 1, 1, 59, 3, 3, 3},
      {"a half goes away from zero", 2.5, 0, 0, 40, 3, 3, 1},
      {"no points: empty rule, nothing stops", 0, 0, 0, 40, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectationTestJob t;
    t.options().ExpectationOptions(4) = c.points;
    t.options().WageEquationParameters(1) = c.estimated;
    t.options().WageEquationParameters(3) = c.training_effect;
    QuadratureRule rule;
    init_expectation_quadrature(t.job, c.age, rule);
    EXPECT_EQ(rule.quadrature_point_count, c.n);
    EXPECT_EQ(rule.shock_nodes.size(), std::max(c.n, 0));
    EXPECT_EQ(rule.earnings_shock_point_count, c.earnings);
    EXPECT_EQ(rule.wage_effect_shock_point_count, c.wage_effect);
    // Reads a count of 1 as an absent shock with an empty copy. A case with a one-point rule below
    // the limit would have count 1 and a filled copy, so it would need another expectation.
    EXPECT_EQ(rule.earnings_shock_nodes.size(), c.earnings > 1 ? c.n : 0);
    EXPECT_EQ(rule.wage_effect_shock_weights.size(), c.wage_effect > 1 ? c.n : 0);
    if (c.earnings > 1) {
      EXPECT_EQ(rule.earnings_shock_nodes(c.n), rule.shock_nodes(c.n));
    }
    double sum = 0.0;
    for (int i = 1; i <= c.n; ++i) sum += rule.shock_weights(i);
    // An empty rule has no weights and sums to 0, so the check is limited to rules with points.
    if (c.n > 0) {
      EXPECT_NEAR(sum, 1.0, 1e-12);
    }
  }
}

// The expected elements per out-turn are variants times probability sets: 4 x 2 = 8 with both
// switches on, 1 x 2 = 2 with logit alone.
TEST(ExpectationTables, ExtentsFollowTheChannels) {
  const struct {
    const char* name;
    double contribution, logit;
    int elements_per_outturn;
  } cases[] = {
      {"neither review variants nor logit sets", 0, 0, 1},
      {"contribution rate moving and logit on", 1, 1, 8},
      {"logit only", 0, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectationTestJob t;
    t.options().PensionOptions(14) = c.contribution;
    t.options().PensionOptions(51) = 2;
    t.options().TransitionOptions(1) = c.logit;
    OutcomeChannels channels;
    ExpectationTables tables;
    alloc_expectation_arrays(t.job, t.settings, 40, 4, channels, tables);
    const int x = channels.joint_outcome_count;
    EXPECT_EQ(tables.outcome_probability.size(), x * c.elements_per_outturn);
    EXPECT_EQ(tables.outcome_next_state.extent(1), x);
    EXPECT_EQ(tables.outcome_next_state.extent(2), 4);
    for (int i = 1; i <= x; ++i) EXPECT_EQ(tables.outcome_value_a(i), -1.0);
    EXPECT_EQ(tables.child_group_age.size(), 1);
    // The single child group of the fixture still has age 0, because the allocation only sizes
    // this vector; the values come later, cell by cell.
    EXPECT_EQ(tables.child_group_age(1), 0);
  }
}

}  // namespace
