/*
 * Checks the yearly financial series against a small made-up workbook whose cells encode their own
 * position, so an expected value follows from item, column and year. The tests alter an entry or
 * option, run the derivation through the workbook's derive() helper, then compare the output
 * arrays, the rewritten expectation elements or the captured stop lines. Alterations must come
 * before derive(), and an empty list of lines means the run went through. One test calls the
 * derivation directly because it needs an empty year range.
 */
#include "parameters/financial_year_series.h"

#include <gtest/gtest.h>

#include <cmath>

#include "parameters/profile_test_support.h"
#include "testing/test_job.h"

namespace {

// Series years 2000 to 2010; every item holds the years 2003 to 2006.
struct YearWorkbook {
  Array2<double> items{4, 9}, table10{6, 16}, table11{4, 7};
  Vec1<int> first{29}, last{29};
  std::array<Vec1<double>, 9> macro;
  std::array<Array2<double>, 8> wage_factors;
  Array2<double> bands{11, 7};
  TestJob t;

  YearWorkbook() {
    for (int k = 1; k <= 9; ++k) {
      first(k) = 2003, last(k) = 2006;
      // Item 6 in 2004 (row 2) is 0.062, so a mixed-up item or year shows in the result.
      for (int row = 1; row <= 4; ++row) items(row, k) = 0.01 * k + 0.001 * row;
    }
    // Six years, so the five-year average taken from the first year (2003 to 2007) leaves 2008
    // out.
    first(10) = 2003, last(10) = 2008;
    for (int row = 1; row <= 6; ++row)
      for (int col = 1; col <= 16; ++col) table10(row, col) = col + 0.1 * row;
    first(11) = 2004, last(11) = 2005;
    for (int col = 1; col <= 7; ++col) {
      // Rows 1 and 2 are the levels approached before and after the table years; 2004 and 2005
      // stand in rows 3 and 4.
      table11(1, col) = 1.0, table11(2, col) = 2.0, table11(3, col) = 10.0 + col,
                 table11(4, col) = 20.0 + col;
    }
    for (auto& m : macro) m.resize(11);
    for (auto& f : wage_factors) f.resize(11, 2);
    t.options().ExpectationOptions(3) = 1.02;
    // At 0.5 or above the expectation elements stay as the job set them.
    t.options().ExpectationOptions(10) = 1.0;
  }
  std::vector<std::string> derive(int fresh_population_flag = 1) {
    const FinancialYearTables tables{&items, 2003, &first, &last, &table10, &table11};
    return stop_lines([&] {
      derive_financial_year_series(tables, 2000, 2010, fresh_population_flag,
                                   t.options().ExpectationOptions, t.options().EconomyOptions,
                                   {&macro, &wage_factors, &bands});
    });
  }
  // Valid for 2003 to 2006 only: 2003 is row 1.
  double item(int k, int y) const { return items(y - 2002, k); }
};

TEST(FinancialYearSeries, PriceIndexGrowsByElement3OutsideItsYearsAndItemsKeepTheirEnds) {
  YearWorkbook w;
  ASSERT_EQ(w.derive(), std::vector<std::string>{});
  const Vec1<double>& price = w.macro[5];
  // Three years before the first price: 0.061 / 1.02^3, about 0.0575.
  EXPECT_DOUBLE_EQ(price(1), w.item(6, 2003) / std::pow(1.02, 3));  // 2000
  EXPECT_DOUBLE_EQ(price(5), w.item(6, 2004));
  EXPECT_DOUBLE_EQ(price(11), w.item(6, 2006) * std::pow(1.02, 4));  // 2010
  // The risky return is not extended backwards: years before its first hold -999, and years inside
  // hold the gross factor, here 1.011 for 2003.
  EXPECT_DOUBLE_EQ(w.macro[0](1), -999.0);
  EXPECT_DOUBLE_EQ(w.macro[0](4), 1.0 + w.item(1, 2003));
  EXPECT_DOUBLE_EQ(w.macro[7](1), w.item(8, 2003));
  EXPECT_DOUBLE_EQ(w.macro[8](11), w.item(9, 2006));
  // Member 4 holds item 5 and member 5 item 4; outside their years elements 7 and 6.
  EXPECT_DOUBLE_EQ(w.macro[3](5), w.item(5, 2004));
  EXPECT_DOUBLE_EQ(w.macro[4](5), w.item(4, 2004));

  YearWorkbook flat;
  flat.t.options().ExpectationOptions(3) = 1.0;
  // 0.7 differs from the 1.011 the workbook would give, so its survival shows that flag 0 leaves
  // this series unwritten.
  flat.macro[0].fill(0.7);
  flat.derive(0);
  EXPECT_DOUBLE_EQ(flat.macro[5](1), flat.item(6, 2003));
  EXPECT_DOUBLE_EQ(flat.macro[0](4), 0.7);  // a saved population supplies the risky return
}

TEST(FinancialYearSeries, ExpectationsReplacedByTheWorkbookStatisticsOnlyBelowHalf) {
  // 0.5 is the boundary itself and must count as no replacement.
  for (const double switch_value : {0.4, 0.5}) {
    YearWorkbook w;
    OptionRecord& e = w.t.options().ExpectationOptions;
    e(10) = switch_value;
    for (int k : {1, 2, 6, 7, 8, 9}) e(k) = -5.0;
    ASSERT_EQ(w.derive(), std::vector<std::string>{});
    if (switch_value == 0.5) {
      for (int k : {1, 2, 6, 7, 8, 9}) EXPECT_EQ(e(k), -5.0);
      // Before its first year item 2 is filled from element 2, so the job's own value shows up
      // here.
      EXPECT_DOUBLE_EQ(w.macro[1](1), -5.0);
      continue;
    }
    // Returns 0.011 .. 0.014: the geometric mean of the gross returns and the
    // standard deviation of their logarithms, divided by n.
    const double logs[] = {std::log(1.011), std::log(1.012), std::log(1.013), std::log(1.014)};
    const double mean = (logs[0] + logs[1] + logs[2] + logs[3]) / 4;
    double variance = 0;
    for (double l : logs) variance += (l - mean) * (l - mean);
    EXPECT_DOUBLE_EQ(e(8), std::exp(mean));
    EXPECT_DOUBLE_EQ(e(9), std::sqrt(variance / 4));
    // The mean of 0.021 to 0.024 is 0.0225. Elements 1 and 2 are gross factors, elements 6 and 7
    // plain rates.
    EXPECT_DOUBLE_EQ(e(2), 1.0 + 0.0225);  // item 2
    EXPECT_DOUBLE_EQ(e(1), 1.0 + 0.0325);  // item 3
    EXPECT_DOUBLE_EQ(e(6), 0.0425);        // item 4
    EXPECT_DOUBLE_EQ(e(7), 0.0525);        // item 5
    // The years outside the tables take the replaced elements, so the statistics must be in place
    // before the series are extended.
    EXPECT_DOUBLE_EQ(w.macro[2](1), e(1));
    EXPECT_DOUBLE_EQ(w.macro[4](1), e(6));
    EXPECT_DOUBLE_EQ(w.macro[3](11), e(7));
  }
  YearWorkbook single;
  single.t.options().ExpectationOptions(10) = 0.0;
  // With one year the deviation is 0, which dividing by n gives and dividing by n - 1 would not.
  single.last(1) = 2003;
  single.derive();
  EXPECT_DOUBLE_EQ(single.t.options().ExpectationOptions(8), 1.011);
  EXPECT_DOUBLE_EQ(single.t.options().ExpectationOptions(9), 0.0);
}

TEST(FinancialYearSeries, WageFactorsAndBandsOutsideTheirTables) {
  YearWorkbook w;
  w.t.options().EconomyOptions(9) = 0.02;
  ASSERT_EQ(w.derive(), std::vector<std::string>{});
  const double g = std::log(1.02);
  // Member 5 reads pair 1 (columns 1, 2). 2000 is 3 to 7 years before 2003..2007.
  double level = 0, second = 0;
  // The first column is moved by g for each year of distance before averaging, the second is
  // averaged as it stands: 1.3 - 5g, about 1.201, and 2.3.
  for (int t = 2003; t <= 2007; ++t) {
    level += 1 + 0.1 * (t - 2002) + g * (2000 - t);
    second += 2 + 0.1 * (t - 2002);
  }
  EXPECT_DOUBLE_EQ(w.wage_factors[4](1, 1), level / 5);
  EXPECT_DOUBLE_EQ(w.wage_factors[4](1, 2), second / 5);
  EXPECT_DOUBLE_EQ(w.wage_factors[0](5, 1), 3 + 0.2);  // member 1, pair 2, year 2004
  // Three years after the band table's last year.
  const double r = 1.0 / std::pow(1.025, 3);
  EXPECT_NEAR(r, 0.9285994, 1e-7);
  EXPECT_DOUBLE_EQ(w.bands(9, 3), (1 - r) * 2.0 + r * 23.0);
  EXPECT_DOUBLE_EQ(w.bands(1, 1), (1 - 1 / std::pow(1.025, 4)) * 1.0 + 11.0 / std::pow(1.025, 4));
}

TEST(FinancialYearSeries, EmptySeriesYearsWriteNothingAndNeedNoTableYears) {
  YearWorkbook w;
  w.last(10) = 2004;  // too short to extend, but nothing is extended
  w.last(6) = 2002;   // no price-index year, but no series year asks for one
  const FinancialYearTables tables{&w.items, 2003, &w.first, &w.last, &w.table10, &w.table11};
  for (auto& m : w.macro) m.fill(5.0);
  derive_financial_year_series(tables, 2011, 2010, 1, w.t.options().ExpectationOptions,
                               w.t.options().EconomyOptions, {&w.macro, &w.wage_factors, &w.bands});
  for (const auto& m : w.macro) EXPECT_EQ(m(1), 5.0);
}

TEST(FinancialYearSeries, RefusesTablesTooShortForWhatIsAskedOfThem) {
  YearWorkbook short10;
  // 2003 to 2006 is four years, one short of the five averaged for the extension.
  short10.last(10) = 2006;
  const auto lines = short10.derive();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[0],
      "FINANCIAL PARAMETERS.xls: table 10 covers the years 2003 to 2006 in 6 rows and 16 columns");

  YearWorkbook empty_item;
  empty_item.t.options().ExpectationOptions(10) = 0.0;
  empty_item.last(3) = 2002;
  ASSERT_FALSE(empty_item.derive().empty());
  EXPECT_EQ(empty_item.derive()[0],
            "FINANCIAL PARAMETERS.xls: table 3 holds no year (years 2003 to 2002)");

  YearWorkbook bad_return;
  bad_return.t.options().ExpectationOptions(10) = 0.0;
  // A return of -1 makes the gross factor 0, which has no logarithm for the geometric mean.
  bad_return.items(2, 1) = -1.0;
  ASSERT_FALSE(bad_return.derive().empty());
}

}  // namespace
