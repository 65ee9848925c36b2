/*
 * Checks the pair search and the age flags against small hand-worked tables. Each test fills a
 * TestJob with the options it needs, calls the function and compares the outputs, which mostly
 * start at -1 so that an output left unwritten shows up as a failure. Invalid tables are expected
 * to throw FatalStop.
 */
#include "numerics/health_pairs.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/fatal.h"
#include "testing/test_job.h"

namespace {

// Table of h states with the listed pairs (m, j) active in both columns.
Array2<double> pair_table(int h, const std::vector<std::pair<int, int>>& active) {
  Array2<double> table(h * h, 2);
  // Pairs are listed as (m, j), with m varying fastest in the rows: for h = 3, pair (1, 2) lands
  // in row 4. Ordinals follow row order, not the order of the list.
  for (const auto& [m, j] : active) table((j - 1) * h + m, 1) = table((j - 1) * h + m, 2) = 1.0;
  return table;
}

TEST(HealthPairs, NearestActiveCell) {
  const struct {
    const char* name;
    int h, threshold_state;
    std::vector<std::pair<int, int>> active;
    int m_target, j_target, ordinal;
  } cases[] = {
      {"crossing the threshold state counts ten times", 6, 2, {{1, 1}, {6, 1}}, 3, 1, 2},
      {"the threshold state is on neither side; ties keep the earlier", 3, 2,
       {{1, 1}, {3, 3}}, 2, 2, 1},
      {"an active target is its own ordinal", 3, 2, {{1, 1}, {2, 2}, {3, 3}}, 2, 2, 2},
      {"second state distance", 3, 0, {{1, 1}, {1, 3}}, 1, 2, 1},
      {"second state across the threshold", 4, 2, {{1, 1}, {1, 4}}, 1, 3, 2},
  };
  for (const auto& c : cases) {
    TestJob t;
    t.options().HealthOptions(1) = c.h;
    t.options().HealthOptions(7) = 60;
    t.options().HealthOptions(12) = c.threshold_state;
    std::int32_t ordinal = -1;
    // The function takes j before m, the reverse of the pair notation in the cases.
    find_nearest_active_cell(t.job, pair_table(c.h, c.active), 40, c.j_target, c.m_target,
                             ordinal);
    EXPECT_EQ(ordinal, c.ordinal) << c.name;
  }
}

TEST(HealthPairs, ColumnTwoOnlyAboveTheThresholdAge) {
  TestJob t;
  t.options().HealthOptions(1) = 2;
  t.options().HealthOptions(7) = 60;
  Array2<double> table(4, 2);
  table(1, 1) = table(4, 1) = 1.0;  // column 1: pairs (1,1) and (2,2)
  table(2, 2) = table(4, 2) = 1.0;  // column 2: pairs (2,1) and (2,2)
  // Target (1, 2): in column 1 both cells lie at distance 1 (the earlier
  // stays); in column 2 only (2,2), the second active cell, does.
  const struct {
    // Age 60 equals the threshold and still reads column 1, since the comparison is strict.
    int age, ordinal;
  } cases[] = {{59, 1}, {60, 1}, {61, 2}};
  for (const auto& c : cases) {
    std::int32_t ordinal = -1;
    find_nearest_active_cell(t.job, table, c.age, 2, 1, ordinal);
    EXPECT_EQ(ordinal, c.ordinal) << c.age;
  }
}

TEST(HealthPairs, TableWithoutActiveCellOrTooFewRowsStops) {
  TestJob t;
  t.options().HealthOptions(1) = 3;
  std::int32_t ordinal = 0;
  EXPECT_THROW(find_nearest_active_cell(t.job, pair_table(3, {}), 40, 1, 1, ordinal), FatalStop);
  // A table built for 2 states has 4 rows, while the 3 states of the job need 9, so the size check
  // stops the call before any cell is read.
  EXPECT_THROW(find_nearest_active_cell(t.job, pair_table(2, {{1, 1}}), 40, 1, 1, ordinal),
               FatalStop);
}

TEST(HealthPairs, AnnuityFlags) {
  const struct {
    double annuity, fixed_term;
    // The last case puts both switches at exactly 0.5: the first is not below 0.5 and the second
    // not above it, so both flags stay 0.
    int age, first, second;
  } cases[] = {
      {0.0, 1.0, 69, 1, 1}, {1.0, 1.0, 69, 0, 0}, {1.0, 1.0, 70, 0, 1},
      {1.0, 1.0, 71, 1, 1}, {1.0, 0.0, 75, 0, 0}, {0.5, 0.5, 69, 0, 0},
  };
  for (const auto& c : cases) {
    TestJob t;
    t.options().PensionOptions(156) = c.annuity;
    t.options().PensionOptions(157) = c.fixed_term;
    // Rounds to an end age of 70, so age 70 is the one that gets flags 0 and 1.
    t.options().PensionOptions(158) = 70.2;
    std::int32_t first = -1, second = -1;
    get_policy_switch_flags(t.job, c.age, first, second);
    EXPECT_EQ(first, c.first) << c.age;
    EXPECT_EQ(second, c.second) << c.age;
  }
}

}  // namespace
