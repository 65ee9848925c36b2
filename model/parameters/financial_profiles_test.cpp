/*
 * Checks derive_financial_profiles on a small synthetic block whose tables cover the whole frame
 * unless a test narrows them. Each test changes bounds, cells or options in the fixture, calls
 * derive, and compares rates, residuals, bounds or stop messages with hand-worked values. Bounds
 * and cells must be set before derive, which reads the block as it then stands.
 */
#include "parameters/financial_profiles.h"

#include <gtest/gtest.h>

#include "parameters/profile_test_support.h"
#include "testing/test_job.h"

namespace {

// Age 30 is row 1 and year 2000 is column 1 in the expectations below, so column 4 means 2003.
const ProfileFrame kFrame{30, 34, 2000, 2004};

// The financial block: 18 tables (workbook tables 12 to 29), columns from
// Y0 = 2000, bound vectors of 29 entries.
struct FinancialWorkbook {
  TestBlock block{"FINANCIAL PARAMETERS.xls", 30, 34, 2000, 8, 18, 29, 11};
  LabourMarketRates rates;
  std::array<Array2<double>, 14> factors;
  std::array<Array2<double>, 2> residuals;
  std::array<Array2<double>, 4> age_year;
  std::array<int, 8> bounds{};
  ImputationStatus status;
  TestJob t;

  FinancialWorkbook() {
    for (int k = 1; k <= 18; ++k) block.bounds(k, 30, 34, 2000, 2004);
    for (int k = 7; k <= 12; ++k)
      for (int age = 30; age <= 34; ++age) block.at(age, 1, k) = 0.0;  // drift
    const int ages = 6, years = kFrame.year_count();
    size_rates(rates, ages, years, 1, 0);
    for (auto& a : factors) a.resize(ages, years);
    for (auto& a : residuals) a.resize(ages, years);
    for (auto& a : age_year) a.resize(ages, years);
  }
  // Returns the lines of a fatal stop, or an empty vector when the derivation ran to its end.
  std::vector<std::string> derive() {
    return stop_lines([&] {
      derive_financial_profiles(block.view(), kFrame, t.options().EducationOptions,
                                t.options().EmploymentOptions, status,
                                {&rates, &factors, &residuals, &age_year, &bounds});
    });
  }
};

TEST(FinancialProfiles, AgeOnlyRateReadsEachTableAtItsOwnLeadingColumn) {
  // Table 1 starts in 2000, table 4 in 2002: their leading (age-only) columns
  // are block columns 0 and 2; year y sits in column y - 2000 + 1.
  for (const double by_leading_column : {1.0, 0.0}) {
    FinancialWorkbook w;
    w.t.options().EducationOptions(18) = by_leading_column;
    w.block.bounds(1, 30, 34, 2000, 2003);
    w.block.bounds(4, 30, 34, 2002, 2004);
    for (int age = 30; age <= 34; ++age) {
      w.block.at(age, 0, 1) = 0.10;  // table 1 leading column
      w.block.at(age, 2, 4) = 0.30;  // table 4 leading column
      for (int y = 2000; y <= 2004; ++y) {
        // Table 1 rises by 0.01 a year, 0.03 in 2002 and 0.04 in 2003, so a read shifted by one
        // column would change the mean.
        w.block.at(age, y - 2000 + 1, 1) = 0.01 * (y - 1999);
        // Without the year test, 2001 would land in column 2 and overwrite the age-only 0.30 of
        // table 4 with 0.05.
        if (y >= 2002) w.block.at(age, y - 2000 + 1, 4) = 0.05;
      }
    }
    // Read at table 1's leading column, table 4 would give its empty column 0.
    ASSERT_EQ(w.derive(), std::vector<std::string>{});
    // The tables share only 2002 and 2003, so the mean is 0.5 * (0.08 + 0.09) / 2 = 0.0425; the
    // age-only setting gives 0.20 instead.
    const double common_mean = 0.5 * ((0.03 + 0.05) + (0.04 + 0.05)) / 2;
    const double expected = by_leading_column > 0.5 ? 0.5 * (0.10 + 0.30) : common_mean;
    EXPECT_DOUBLE_EQ(w.rates.FinancialAgeUnemploymentRatesA(1), expected);
    EXPECT_DOUBLE_EQ(w.rates.FinancialUnemploymentRatesA(1, 1),
                     expected);  // 2000: outside 2002-2003
    // A shared year keeps its own pair mean, 0.045, under both settings of the option.
    EXPECT_DOUBLE_EQ(w.rates.FinancialUnemploymentRatesA(1, 4), 0.5 * (0.04 + 0.05));  // 2003
    EXPECT_DOUBLE_EQ(w.rates.FinancialUnemploymentRatesA(1, 5), expected);             // 2004
  }
}

TEST(FinancialProfiles, UncoveredAgesFilledAndFlaggedCopiesOnlyWhenSwitchedOn) {
  FinancialWorkbook w;
  w.t.options().EmploymentOptions(4) = 1.0;
  w.block.bounds(1, 32, 34, 2000, 2004);
  w.block.bounds(13, 30, 34, 2000, 2002);
  for (int age = 30; age <= 34; ++age)
    for (int y = 2000; y <= 2004; ++y) {
      // Each cell holds its own age, so a filled row shows which age it was copied from: rows 1
      // and 2 must read 32, the first age both tables cover.
      w.block.at(age, y - 2000 + 1, 1) = age;
      w.block.at(age, y - 2000 + 1, 4) = age;
      // Cells are written up to 2004 although the table's bounds end in 2002, so a 0 in 2003 shows
      // that the bounds decide and not the cell contents.
      w.block.at(age, y - 2000, 13) = 7.0;
    }
  ASSERT_EQ(w.derive(), std::vector<std::string>{});
  EXPECT_EQ(w.status(kFinancialUnemploymentRates), 1);
  for (int i : {1, 2}) {
    EXPECT_DOUBLE_EQ(w.rates.FinancialUnemploymentRatesA(i, 3), 32.0);
    EXPECT_DOUBLE_EQ(w.rates.FinancialAgeUnemploymentRatesA(i), 32.0);
  }
  // Comparing the whole storage also checks that the filled rows for ages 30 and 31 reached the
  // copy.
  EXPECT_EQ(w.rates.SecondFinancialUnemploymentRatesA.storage(),
            w.rates.FinancialUnemploymentRatesA.storage());
  EXPECT_EQ(w.rates.SecondNonGraduateAgeUnemploymentRates.storage(),
            w.rates.NonGraduateAgeUnemploymentRates.storage());
  // Tax residuals after the table's last year are 0, not its last value.
  EXPECT_DOUBLE_EQ(w.residuals[0](1, 3), 7.0);
  EXPECT_DOUBLE_EQ(w.residuals[0](1, 4), 0.0);
  EXPECT_EQ(w.bounds, (std::array<int, 8>{30, 34, 2000, 2004, 30, 34, 2000, 2004}));

  FinancialWorkbook off;
  // The 9.0 stands for a leftover of an earlier run; it must be cleared even though nothing is
  // copied over it.
  off.rates.SecondFinancialUnemploymentRatesA.fill(9.0);
  off.derive();
  EXPECT_DOUBLE_EQ(off.rates.SecondFinancialUnemploymentRatesA(1, 1), 0.0);
}

TEST(FinancialProfiles, PairWithoutACommonYearStopsWhenTheMeanIsAsked) {
  FinancialWorkbook w;
  w.block.bounds(2, 30, 34, 2000, 2001);
  w.block.bounds(5, 30, 34, 2003, 2004);
  const auto lines = w.derive();
  // Two lines are expected, the message and the advice. Block tables 2 and 5 are named 13 and 16
  // because the workbook number is 11 plus the block number.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "FINANCIAL PARAMETERS.xls table 13 and table 16 share no year, so they give no mean "
            "unemployment rate");
}

}  // namespace
