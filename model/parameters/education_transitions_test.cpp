#include "parameters/education_transitions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "parameters/profile_test_support.h"
#include "testing/test_job.h"

namespace {

// Q(i, j): probability of moving from category j to category i; every
// column sums to 1. Weights and factor rows as below, the same for both year columns.
constexpr double kQ[5][5] = {{0.6, 0.1, 0.0, 0.0, 0.0},
                             {0.2, 0.5, 0.1, 0.0, 0.0},
                             {0.1, 0.2, 0.5, 0.2, 0.0},
                             {0.05, 0.1, 0.2, 0.4, 0.1},
                             {0.05, 0.1, 0.2, 0.4, 0.9}};
constexpr double kWeight[5] = {0.4, 0.2, 0.15, 0.1, 0.15};
constexpr double kNumerator[5] = {0.5, 0.25, 0.1, 0.1, 0.05};

std::array<double, 84> education_table() {
  std::array<double, 84> t{};
  for (int year_column = 0; year_column < 2; ++year_column) {
    double* S = t.data() + 42 * year_column - 1;  // S[r] for r = 1..42
    for (int j = 1; j <= 5; ++j) {
      for (int i = 1; i <= 5; ++i) S[6 * (j - 1) + i] = kQ[i - 1][j - 1];
      S[6 * j] = kWeight[j - 1];
      S[30 + j] = kWeight[j - 1];
      S[36 + j] = kNumerator[j - 1];
    }
  }
  return t;
}

struct Education {
  TestJob t;
  std::array<double, 84> table = education_table();
  Array3<double> P;
  Array2<double> F;
  Education(std::array<int, 5> on, int states) {
    OptionRecord& e = t.options().EducationOptions;
    e(1) = states, e(10) = 1, e(2) = on[4];
    int categories = 0;
    for (int c = 1; c <= 4; ++c) categories += on[c - 1], e(10 + c) = on[c - 1];
    P.resize(categories + 1, categories + 1, 2);
    F.resize(categories + 1, 2);
    F.fill(1.0);
  }
  std::vector<std::string> derive() {
    return stop_lines([&] {
      derive_education_transitions(table, t.options().EducationOptions, P, F);
      check_education_transitions(P, t.options().EducationOptions);
    });
  }
};

TEST(EducationTransitions, SwitchedOffCategoriesMergeIntoTheirNeighboursForBothSexes) {
  struct Cell {
    int i, j;
    double value;
  };
  struct Case {
    std::array<int, 5> on;
    int states;
    std::vector<Cell> cells;  // hand-computed merges
    Cell factor;              // F(state, any year column)
  } cases[] = {
      // Category 4 off: row 4 joins row 3; block 4 blends into block 3 with
      // weights 0.15 and 0.1.
      {{1, 1, 1, 0, 1},
       4,
       {{2, 3, 0.06}, {3, 3, 0.66}, {4, 3, 0.28}, {3, 1, 0.15}, {4, 4, 0.9}},
       {3, 0, 0.8}},
      // Category 1 off: row 1 joins row 2; block 1 blends into block 2 (0.4, 0.2).
      {{0, 1, 1, 1, 1}, 4, {{1, 1, 0.44 / 0.6}, {2, 1, 0.08 / 0.6}, {1, 2, 0.1}}, {1, 0, 1.25}},
      // Categories 2 and 3 off: rows 3 and 2 cascade into row 1; block 3 into
      // block 2 (0.2, 0.15), then block 2 into block 1 (0.4, 0.35).
      {{1, 0, 0, 1, 1},
       3,
       {{1, 1, 0.61 / 0.75}, {2, 1, 0.07 / 0.75}, {1, 2, 0.2}},
       {1, 0, 0.85 / 0.75}},
  };
  for (const Case& c : cases) {
    Education e(c.on, c.states);
    ASSERT_EQ(e.derive(), std::vector<std::string>{});
    for (const Cell& cell : c.cells)
      EXPECT_NEAR(e.P(cell.i, cell.j, 1), cell.value, 1e-12) << cell.i << "," << cell.j;
    for (int year_column = 1; year_column <= 2; ++year_column) {
      EXPECT_NEAR(e.F(c.factor.i, year_column), c.factor.value, 1e-12);
      for (int j = 1; j <= c.states; ++j) {
        double sum = 0;
        for (int i = 1; i <= c.states; ++i) sum += e.P(i, j, year_column);
        EXPECT_NEAR(sum, 1.0, 1e-12);
      }
    }
  }
}

// The weights merged by the first year column's pass stay merged: with category 4 off
// the first year column blends block 4 into block 3 with weights 0.15 and 0.1, the
// second with 0.25 (0.15 + 0.1) and 0.1. With category 1 off alone the weights
// do not change, so both year columns agree.
TEST(EducationTransitions, TheSecondSexBlendsWithTheWeightsTheFirstLeft) {
  {
    Education e({1, 1, 1, 0, 1}, 4);
    ASSERT_EQ(e.derive(), std::vector<std::string>{});
    const struct {
      int i, j;
      double first, second;
    } cells[] = {{2, 3, 0.015 / 0.25, 0.025 / 0.35},
                 {3, 3, 0.165 / 0.25, 0.235 / 0.35},
                 {4, 3, 0.07 / 0.25, 0.09 / 0.35},
                 {3, 1, 0.15, 0.15}};
    for (const auto& c : cells) {
      EXPECT_NEAR(e.P(c.i, c.j, 1), c.first, 1e-12) << c.i << "," << c.j;
      EXPECT_NEAR(e.P(c.i, c.j, 2), c.second, 1e-12) << c.i << "," << c.j;
    }
  }
  Education e({0, 1, 1, 1, 1}, 4);
  ASSERT_EQ(e.derive(), std::vector<std::string>{});
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(e.P(i, j, 1), e.P(i, j, 2)) << i << "," << j;
}

TEST(EducationTransitions, StopsOnCountsDivisorsAndSumsOutsideTheTolerance) {
  const std::vector<std::string> probabilities = {
      "error evaluating education transition probabilities",
      "check probabilities in file NONGRADUATE PARAMETERS.xls"};
  Education count({1, 1, 1, 0, 1}, 3);
  EXPECT_EQ(count.derive(),
            std::vector<std::string>{"problem identifying transition probabilities for education"});

  Education one({1, 0, 0, 0, 1}, 2);
  one.t.options().EducationOptions(10) = 0.0;
  one.table[30 + 42 - 1] = 1.0;  // S(30, 2): the graduate weight w5
  EXPECT_EQ(one.derive(), probabilities);

  Education students({1, 1, 1, 1, 1}, 5);
  students.t.options().EducationOptions(6) = 1.0;
  students.t.options().EducationOptions(106) = 1.0;
  EXPECT_EQ(students.derive(), probabilities);

  struct Sum {
    double top;  // replaces Q(5, 5) = 0.9 for year_column 2
    bool passes;
  } sums[] = {{0.9 - 0.000005, true}, {0.9 - 0.00002, false}, {std::nan(""), false}};
  for (const Sum& s : sums) {
    Education five({1, 1, 1, 1, 1}, 5);
    five.table[42 + 29 - 1] = s.top;
    EXPECT_EQ(five.derive(), s.passes ? std::vector<std::string>{} : probabilities) << s.top;
  }

  Education short_five({1, 1, 0, 1, 1}, 5);
  const auto lines = short_five.derive();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "five education states need all four non-graduate categories; the job switches on 3");
}

TEST(EducationTransitions, OneCategoryLayoutAndTheStudentAdjustment) {
  Education one({1, 0, 0, 0, 1}, 2);
  one.t.options().EducationOptions(10) = 0.0;
  ASSERT_EQ(one.derive(), std::vector<std::string>{});
  const double p = 0.1 * 0.4 / (1 - 0.15);  // w4 x S(23) / (1 - w5)
  EXPECT_DOUBLE_EQ(one.P(2, 1, 1), p);
  EXPECT_DOUBLE_EQ(one.P(1, 1, 1), 1 - p);
  EXPECT_DOUBLE_EQ(one.P(2, 2, 2), 0.9);
  EXPECT_DOUBLE_EQ(one.F(1, 1), (1 - 0.05) / (1 - 0.15));
  EXPECT_DOUBLE_EQ(one.F(2, 1), 0.05 / 0.15);

  Education five({1, 1, 1, 1, 1}, 5);
  five.t.options().EducationOptions(6) = 1.0;
  five.t.options().EducationOptions(106) = 0.2;
  ASSERT_EQ(five.derive(), std::vector<std::string>{});
  EXPECT_DOUBLE_EQ(five.P(5, 5, 1), 0.9 / 0.8);
  EXPECT_DOUBLE_EQ(five.P(4, 5, 1), 0.1 - 0.2 * 0.9 / 0.8);
}

}  // namespace
