/*
 * Checks the call into the taxes library, the price factors and the splitting of outputs, then
 * compares threaded calls with serial ones. The first test puts a recording routine in the
 * library's place, while the threaded test calls the real one. The price tests set index values
 * with simple ratios, so the expected factors can be read off directly.
 */
#include "decisions/budget/tax_wrapper.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/parallel_for.h"
#include "decisions/budget/tax_interface_test_job.h"

namespace {

// Starts at a value that neither expected count equals, so a routine that was never called is
// noticed.
int last_parameter_count = -1;

void recording_routine(const int*, const int*, const int*, const double*,
                       const int* parameter_count, const double*, const int*, const double*,
                       double*, const int*) {
  last_parameter_count = *parameter_count;
}

}  // namespace

TEST(TaxCallWrapper, NegativeParameterCountReachesTheLibraryAsZero) {
  std::vector<double> policy(184, 0.0);
  double outputs[20] = {};
  // Null inputs and table are fine here because the recording routine reads nothing but the
  // parameter count.
  TAX_WRP(40, 2020, 119, nullptr, -5, policy.data(), 210, nullptr, outputs, 20, recording_routine);
  EXPECT_EQ(last_parameter_count, 0);
  TAX_WRP(40, 2020, 119, nullptr, 184, policy.data(), 210, nullptr, outputs, 20, recording_routine);
  EXPECT_EQ(last_parameter_count, 184);
}

TEST(TaxCallWrapper, OutputPriceFactor) {
  // The first two rows sit on either side of the 0.5 switch with the same base years: 0.5 gives 1,
  // 0.4999 still gives 100 / 125 = 0.8. The third reverses the years and so inverts the factor.
  const struct {
    int model_base, tax_base;
    double back_conversion_off;  // PolicyParameters element 11
    double factor;
  } cases[] = {
      {2020, 2022, 0.5, 1.0},           {2020, 2022, 0.4999, 100.0 / 125.0},
      {2022, 2020, 0.0, 125.0 / 100.0}, {2022, 2022, 0.0, 1.0},
      {2022, 2022, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    TaxInterfaceTestJob t;
    t.tables().MacroYearSeries(6)(t.year_idx(2020)) = 100.0;
    t.tables().MacroYearSeries(6)(t.year_idx(2022)) = 125.0;
    t.options().ModelOptions(12) = c.model_base;
    t.options().PolicyParameters(9) = c.tax_base;
    t.options().PolicyParameters(11) = c.back_conversion_off;
    EXPECT_DOUBLE_EQ(tax_output_price_factor(t.job), c.factor) << c.model_base << " " << c.tax_base;
    // Inputs are converted whatever element 11 says.
    EXPECT_DOUBLE_EQ(tax_input_price_factor(t.job),
                     c.tax_base == 2022 ? (c.model_base == 2022 ? 1.0 : 1.25) : 0.8);
  }
}

TEST(TaxCallWrapper, SplitConvertsEveryTargetAndLeavesTheVector) {
  TaxInterfaceTestJob t;
  t.tables().MacroYearSeries(6)(t.year_idx(2020)) = 100.0;
  t.tables().MacroYearSeries(6)(t.year_idx(2022)) = 200.0;
  t.options().PolicyParameters(9) = 2022;  // f = 0.5
  std::vector<double> outputs(24);
  // Every output has a different value, so a shifted range would show: benefits begin at output 5
  // (50, halved to 25) and taxes at output 12 (120, halved to 60).
  for (int k = 1; k <= 24; ++k) outputs[k - 1] = 10.0 * k;
  const std::vector<double> written = outputs;

  TaxOutputsInModelPrices split;
  split_tax_outputs_to_model_prices(t.job, outputs, split);
  EXPECT_DOUBLE_EQ(split.net_income, 5.0);
  EXPECT_DOUBLE_EQ(split.cost1, 10.0);
  EXPECT_DOUBLE_EQ(split.cost2, 15.0);
  EXPECT_DOUBLE_EQ(split.cost3, 20.0);
  for (int k = 1; k <= 7; ++k) EXPECT_DOUBLE_EQ(split.benefits[k - 1], 5.0 * (4 + k));
  for (int k = 1; k <= 9; ++k) EXPECT_DOUBLE_EQ(split.taxes[k - 1], 5.0 * (11 + k));
  EXPECT_EQ(outputs, written);  // output count 20: the vector stays as written

  // The count of 23 is one less than the vector's length, so output 24 shows that the conversion
  // ends at the count: it stays 240 while output 23 becomes 115.
  t.job.settings.tax_output_count = 23;
  split_tax_outputs_to_model_prices(t.job, outputs, split);
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(outputs[k - 1], written[k - 1]);
  for (int k = 21; k <= 23; ++k) EXPECT_DOUBLE_EQ(outputs[k - 1], 5.0 * k);
  EXPECT_EQ(outputs[23], 240.0);
}

TEST(TaxCallWrapper, BaseYearOutsideThePriceSeriesStops) {
  TaxInterfaceTestJob t;
  // The series of the test job end in 2100. PolicyParameters 11 must stay below 0.5 here, or the
  // factor would return 1 without looking at the year.
  t.options().PolicyParameters(9) = 2500;
  const auto lines = fatal_lines([&] { tax_output_price_factor(t.job); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("year 2500 of the tax base year"), std::string::npos);
}

TEST(TaxCallWrapper, StatefulLibraryRoutineGivesTheSerialResultsOnEightThreads) {
  // UK tax function 3 keeps its parameters and the call's inputs in the
  // library between the layers of a call; without a lock every thread must
  // still see exactly its own call.
  std::vector<double> policy(184, 0.0);
  policy[7] = 1.0;
  policy[14] = 3.0;
  std::vector<double> table(210 * 3, 0.0);
  // The table is stored column by column with 210 rows, so x(6, 1) is table[5] and column 2 would
  // start at table[210].
  auto x = [&](int row, int column) -> double& { return table[(column - 1) * 210 + row - 1]; };
  x(6, 1) = 240.0, x(7, 1) = 1e7, x(9, 1) = 700.0, x(10, 1) = 2000.0;
  x(102, 1) = x(103, 1) = x(104, 1) = 1e7;
  x(11, 1) = 0.2, x(12, 1) = 0.4, x(13, 1) = 0.45;
  x(17, 1) = 240.0, x(18, 1) = 970.0, x(19, 1) = 0.08, x(20, 1) = 0.02;
  constexpr int kUnits = 64;
  auto unit_inputs = [](int unit) {
    std::vector<double> in(119, 0.0);
    in[0] = 1.0;
    // Earnings run from 100 to 2431 across the units, which gives the calls different inputs to
    // mix up.
    in[2] = 100.0 + 37.0 * unit;  // earnings of the first adult
    in[18] = 1.0;
    in[21] = 1.0;
    in[23] = 67.0;
    in[86] = 1.0;
    in[96] = 1.0;
    // Factors of 1 leave the uprating neutral.
    for (int k = 109; k <= 114; ++k) in[k - 1] = 1.0;
    return in;
  };
  auto net_income = [&](int unit) {
    const std::vector<double> in = unit_inputs(unit);
    double outputs[20] = {};
    TAX_WRP(40, 2024, 119, in.data(), 184, policy.data(), 210, table.data(), outputs, 20);
    return outputs[0];
  };
  std::vector<double> serial(kUnits);
  for (int unit = 0; unit < kUnits; ++unit) serial[unit] = net_income(unit);
  // Without this check, a schedule that taxed nothing could let the comparison below pass with
  // little of the library exercised.
  EXPECT_LT(serial[kUnits - 1], 100.0 + 37.0 * (kUnits - 1));  // taxed

  std::vector<std::vector<double>> parallel(8, std::vector<double>(kUnits));
  std::vector<std::thread> threads;
  // Each thread starts at its own offset, so different units are in work at the same time, and
  // writes only to its own row of results, so the test needs no lock either.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round)
        for (int unit = 0; unit < kUnits; ++unit)
          parallel[t][(unit + t) % kUnits] = net_income((unit + t) % kUnits);
    });
  for (std::thread& thread : threads) thread.join();
  // Equality is exact: the same inputs must give the same bits on every thread.
  for (const auto& results : parallel) EXPECT_EQ(results, serial);
}
