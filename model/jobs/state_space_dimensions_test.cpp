/*
 * Checks the derivation of the state-space settings on jobs built from a handful of job-table
 * cells. Derived writes the cells into a job table, makes the option records from it and runs the
 * derivation, so that a test states its options and then reads the job's settings. Two tables of
 * cases cover the shock nodes, the pension state mode, the dimension counts and the evaluation
 * points; a third test follows the revaluation factors by column and age index. The expected
 * figures assume that an option a case does not name is 0.
 */
#include "jobs/state_space_dimensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "jobs/job_records.h"

namespace {

// Written column first, while the job table is indexed element first.
struct Cell {
  int column, element;
  double value;
};

// Job-table columns of the records read here.
constexpr int MO = 18, WE = 22, PP = 26, PO = 27, EX = 29, EM = 33, HO = 43;

// Members are built in declaration order, and the later ones need the earlier: the run is made
// from the two streams and the job from the run.
struct Derived {
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, "."};
  Job job{run};
  Derived(const std::vector<Cell>& cells, int earliest_pension_age = 66, int child_groups = 1) {
    job.options.JobParameterTable.resize(kJobTableRows, kJobTableColumns);
    // First and last model age, which give 81 age indices; age a has index a - 20 + 1.
    job.options.JobParameterTable(6, MO) = 20;
    job.options.JobParameterTable(7, MO) = 100;
    for (const Cell& c : cells) job.options.JobParameterTable(c.element, c.column) = c.value;
    // The cells must be in the table before the records are made from it. The two settings below
    // must be in place before the derivation, which compares the working lifetime with the pension
    // age and adds dimensions per child group.
    create_option_records(job);
    job.settings.earliest_pension_age = earliest_pension_age;
    job.settings.child_group_count = child_groups;
    derive_state_space_dimensions(job);
  }
};

}  // namespace

TEST(StateSpaceDimensions, ShockNodesAndDimensionCounts) {
  // Dimensions start from 2. With all four wage-equation switches the combinations are 5 * 5,
  // times 5 for element 4 and times 5 for elements 2 and 3 together, 625; occupational pensions
  // make the dimensions 2 + 1 + 1 + 1 = 5. With three child groups the adults add 1, the children
  // 3 and their disability 3 more.
  const struct {
    const char* name;
    std::vector<Cell> cells;
    int child_groups;
    int wage_nodes, combinations, mode, dimensions;
  } cases[] = {
      {"wage shock solved, occupational pensions", {{MO, 33, 1}, {EX, 4, 5}, {MO, 11, 1}}, 1, 5, 25,
       0, 3},
      {"all four wage-equation switches",
       {{MO, 33, 1}, {EX, 4, 5}, {MO, 11, 1}, {WE, 1, 1}, {WE, 2, 1}, {WE, 3, 1}, {WE, 4, 1}},
       1, 5, 625, 0, 5},
      {"second wage equation mutes the first",
       {{MO, 33, 1}, {EX, 4, 5}, {WE, 1, 1}, {WE, 2, 1}, {WE, 4, 1}, {21, 1, 1}}, 1, 5, 25, 0, 2},
      {"no wage shock solved", {{EX, 4, 5}}, 1, 1, 5, 0, 2},
      {"contribution rate as a state multiplies the combinations",
       {{EX, 4, 3}, {MO, 26, 1}, {PO, 14, 1}, {PO, 51, 4}}, 1, 1, 12, 0, 4},
      {"adults and children explicit, child disability",
       {{EX, 4, 1}, {MO, 18, 1}, {MO, 19, 1}, {HO, 6, 1}}, 3, 1, 1, 0, 2 + 7},
      {"pension state mode 1", {{EX, 4, 1}, {PO, 23, 1}}, 1, 1, 1, 1, 3},
      {"working lifetime beyond the pension age", {{EX, 4, 1}, {MO, 5, 70}}, 1, 1, 1, 0, 3},
      {"more than one birth cohort (1.5, not 0.5)", {{EX, 4, 1}, {42, 12, 1.5}}, 1, 1, 1, 0, 2},
      {"two birth cohorts", {{EX, 4, 1}, {42, 12, 2}}, 1, 1, 1, 0, 3},
      {"wage offers of both adults", {{EX, 4, 1}, {EM, 3, 1}, {EM, 4, 1}}, 1, 1, 1, 0, 4},
      {"employment option mode 1", {{EX, 4, 1}, {EM, 25, 1}}, 1, 1, 1, 0, 3},
      {"employment option mode 2 adds nothing", {{EX, 4, 1}, {EM, 25, 1}, {EM, 26, 1}}, 1, 1, 1, 0,
       2},
      {"a test at exactly 0.5 fails", {{EX, 4, 1}, {MO, 11, 0.5}, {MO, 47, 0.5}}, 1, 1, 1, 0, 2},
  };
  for (const auto& c : cases) {
    Derived d(c.cells, 66, c.child_groups);
    const JobSettings& s = d.job.settings;
    EXPECT_EQ(s.wage_shock_node_count, c.wage_nodes) << c.name;
    EXPECT_EQ(s.shock_node_combination_count, c.combinations) << c.name;
    EXPECT_EQ(s.pension_state_mode, c.mode) << c.name;
    EXPECT_EQ(s.grid_dimension_count, c.dimensions) << c.name;
  }
  // Checked on its own because mode 2 adds no dimension, so the count above cannot tell it from
  // mode 0.
  EXPECT_EQ(Derived({{EM, 25, 1}, {EM, 26, 1}}).job.settings.employment_option_mode, 2);
}

TEST(StateSpaceDimensions, EvaluationPointsPerOutturn) {
  // Up to the maximum employment age the node combinations of the shocks in
  // force (without the contribution rates, which are out-turns of their own);
  // above it only the return and pension shocks remain.
  const struct {
    const char* name;
    std::vector<Cell> cells;
    int working, later;
  } cases[] = {
      {"wage and return shocks", {{MO, 33, 1}, {EX, 4, 5}}, 25, 5},
      {"wage shock only", {{EX, 4, 5}}, 5, 1},
      {"with the first wage effect", {{EX, 4, 3}, {WE, 1, 1}, {WE, 4, 1}}, 9, 1},
      {"contribution rates do not multiply them",
       {{EX, 4, 3}, {MO, 26, 1}, {PO, 14, 1}, {PO, 51, 4}}, 3, 1},
      {"one node", {{EX, 4, 1}}, 1, 1},
  };
  // The contribution-rate cells give 12 combinations in the test above but 3 points here: the
  // points are fixed before the multiplication by 4.
  for (const auto& c : cases) {
    Derived d(c.cells, 66, 1);
    EXPECT_EQ(d.job.settings.nodes_per_outcome_working, c.working) << c.name;
    EXPECT_EQ(d.job.settings.nodes_per_outcome_later, c.later) << c.name;
  }
}

TEST(StateSpaceDimensions, RevaluationFactorsUpToThePensionAges) {
  // Mode 3 (occupational pensions, revalued at 2% against a return of 4%).
  std::vector<Cell> mode3 = {{EX, 4, 1}, {PO, 23, 1}, {PO, 24, 1}, {MO, 11, 1},
                             {PO, 109, 0.02}, {PO, 180, 0.04}};
  // Schedule-1 ages for columns 1-7: elements 77, 75, 73, 70, 80, 82, 84.
  const double ages[7] = {66, 10, 140, 65, 60, 67, 68};
  const int elements[7] = {77, 75, 73, 70, 80, 82, 84};
  // Appended at the end, so that index 5 stays the cell of PO element 180, which is changed
  // further down.
  for (int j = 0; j < 7; ++j) mode3.push_back({PP, elements[j], ages[j]});
  Derived d(mode3);
  const JobSettings& s = d.job.settings;
  // Asserted before the table is read, since modes 0 and 1 leave it empty.
  ASSERT_EQ(s.pension_state_mode, 3);
  const Array2<double>& f = d.job.pension_revaluation_factors;
  ASSERT_EQ(f.extents(), (std::array<std::int64_t, 2>{81, 7}));
  const double step = 1.02 / 1.04;
  EXPECT_DOUBLE_EQ(f(46, 1), step);  // n = 66 - 20 + 1 = 47
  EXPECT_DOUBLE_EQ(f(45, 1), step * step);
  // Index 1 is 46 steps before the pension age at index 47.
  EXPECT_DOUBLE_EQ(f(1, 1), std::pow(step, 46));
  for (int i = 47; i <= 81; ++i) EXPECT_EQ(f(i, 1), 1.0);
  for (int i = 1; i <= 81; ++i) EXPECT_EQ(f(i, 2), 1.0);  // an age below the first model age
  EXPECT_DOUBLE_EQ(f(81, 3), std::pow(step, 121 - 81));   // beyond the last age: factors only

  // The same return as the revaluation rate: every factor 1.
  mode3[5].value = 0.02;
  // With both rates at 0.02 the derivation returns before any power is taken, leaving the 1 that
  // the table was filled with.
  Derived same(mode3);
  for (int j = 1; j <= 7; ++j) EXPECT_EQ(same.job.pension_revaluation_factors(1, j), 1.0);

  // Mode 1 releases a table left from before.
  Derived mode1({{EX, 4, 1}, {PO, 23, 1}});
  EXPECT_TRUE(mode1.job.pension_revaluation_factors.empty());
}
