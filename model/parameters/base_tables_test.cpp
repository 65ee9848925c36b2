/*
 * Checks fill_base_tables on a small job by filling the source tables with numbers that encode
 * their own row, column and plane, so each derived cell shows which source cell it came from. The
 * fixture constructor sets options and sources, and fill() then runs the derivation steps. A test
 * may alter the sources between the two, as the year-gap case does.
 */
#include "parameters/base_tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "parameters/parameters_testing.h"

namespace {

// Model ages 20-30, series years 2000-2014, two health states, two series.
struct BaseFixture : DerivationFixture {
  // Column 1 holds the calendar year and the other two the series values.
  Array2<double> series{3, 3};
  Array2<double> health_first{4, 18};  // ages 22-25
  Array3<double> health_second{1, 12, 2};  // age 21 only
  BaseFixture() : DerivationFixture(16, 30, 2000, 2004) {
    job().options.HealthOptions(1) = 2;
    job().settings.health_state_count = 2;
    // Columns stop at 18, below the row step of 100, so each value names one cell: row 2, column 5
    // holds 205.
    for (int r = 1; r <= 4; ++r)
      for (int col = 1; col <= 18; ++col) health_first(r, col) = 100.0 * r + col;
    for (int col = 1; col <= 12; ++col)
      for (int plane = 1; plane <= 2; ++plane) health_second(1, col, plane) = 1000.0 * plane + col;
    const double rows[3][3] = {{2003, 10, 20}, {2004, 11, 21}, {2005, 12, 22}};
    for (int r = 1; r <= 3; ++r)
      for (int col = 1; col <= 3; ++col) series(r, col) = rows[r - 1][col - 1];
    // Rates sit at 54 + j before the table and 75 + j after it for series j.
    OptionRecord& eo = job().options.ExpectationOptions;
    eo(55) = 0.1;   // series 1 before the table
    eo(76) = 0.02;  // series 1 after it; series 2 grows at 0
  }
  // The frame comes first because its counts size the derived arrays, which must exist before they
  // are filled.
  void fill() {
    frame = derive_derivation_frame(t.job, demog.source().bounds, 2);
    allocate_derived_parameters(derived(), frame.counts);
    const BaseTableSources sources{series, health_first, 22, 25, health_second, 21, 21};
    fill_base_tables(job(), frame, sources, derived());
  }
};

TEST(BaseTables, HealthTablesClampAgesToTheTableRows) {
  BaseFixture fx;
  fx.fill();
  const DerivedParameters& d = fx.derived();
  for (int age = 20; age <= 30; ++age) {
    // The table's four rows are ages 22 to 25, so ages 20 and 21 read row 1 and ages 26 to 30 read
    // row 4.
    const int r = std::clamp(age - 21, 1, 4);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        for (int h = 1; h <= 2; ++h)
          EXPECT_EQ(d.HealthTransitionFirstTable(age - 19, h, j, i),
                    100.0 * r + (i - 1) * 6 + (j - 1) * 2 + h);
    // The second table has a single row, so no age term appears in the expected value.
    for (int d4 = 1; d4 <= 2; ++d4)
      for (int d5 = 1; d5 <= 3; ++d5)
        for (int h3 = 1; h3 <= 2; ++h3)
          for (int h2 = 1; h2 <= 2; ++h2)
            EXPECT_EQ(d.HealthTransitionSecondTable(age - 19, h2, h3, d4, d5),
                      1000.0 * d4 + (d5 - 1) * 4 + (h3 - 1) * 2 + h2);
  }
}

TEST(BaseTables, FinancialSeriesExtendAtTheirOwnRates) {
  BaseFixture fx;
  fx.fill();
  const Array2<double>& T = fx.derived().FinancialYearTable;
  EXPECT_DOUBLE_EQ(T(1, 1), 10 * std::pow(1.1, -3));  // 2000
  EXPECT_DOUBLE_EQ(T(3, 1), 10 / 1.1);
  EXPECT_EQ(T(1, 2), 20.0);
  EXPECT_EQ(T(4, 1), 10.0);
  EXPECT_EQ(T(6, 2), 22.0);
  // Row 11 is five years past the last table year, 2005, whose value is 12.
  EXPECT_DOUBLE_EQ(T(11, 1), 12 * std::pow(1.02, 5));  // 2010
  EXPECT_EQ(T(15, 2), 22.0);
  // Rows that are not one per year cannot be taken as consecutive years.
  BaseFixture gaps;
  // The span 2003 to 2008 needs six rows but the table has three.
  gaps.series(3, 1) = 2008;
  EXPECT_THROW(gaps.fill(), FatalStop);
}

TEST(BaseTables, StartingValues) {
  BaseFixture fx;
  fx.fill();
  const DerivedParameters& d = fx.derived();
  for (double v : d.EducationStateFactors.storage()) EXPECT_EQ(v, 1.0);
  for (double v : d.NonGraduateWageProfile.storage()) EXPECT_EQ(v, 1.0);
  for (double v : d.HealthWageProfile.storage()) EXPECT_EQ(v, 1.0);
  for (double v : d.EducationTransitionProbabilities.storage()) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(d.HealthWageProfile.size(), 11 * 2 * 2);
}

}  // namespace
