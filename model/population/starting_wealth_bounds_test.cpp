#include "population/starting_wealth_bounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "population/starting_population.h"
#include "population/starting_population_test_job.h"

namespace {

// The upper bound of weekly wealth is 10,000 at ages 60 and 75 and wide at
// the other ages; the lower bound of resources is 0 at every age.
struct BoundedJob : StartingPopulationTestJob {
  BoundedJob() : StartingPopulationTestJob(8) {
    job.options.schedules.column11.fill(0.0);
    services.state_bounds = [](int age_idx, Vec1<double>& lower, Vec1<double>& upper) {
      lower.resize(11);
      upper.resize(11);
      lower.fill(-1e12);
      upper.fill(1e12);
      if (age_idx == 60 - 20 + 1 || age_idx == 75 - 20 + 1) upper(1) = 10000;
    };
    job.warnings.create();
  }
};

StartingRecordText with_wealth(StartingRecordText r, double wealth, int unit = 0) {
  r.fields[9] = wealth;
  if (unit != 0) {
    r.fields[2] = unit;
    r.fields[5] = 2;
  }
  return r;
}

// Record 1 a single debtor; 2 and 3 a couple in debt on both records; 4 a
// single above the bound; 5 within the bounds; 6 and 7 a couple above the
// bound, split at the couple age bound of 70 (half each).
std::vector<StartingRecordText> bounded_records() {
  return {with_wealth(single_adult(1, 40, 1000), -5200),
          with_wealth(single_adult(2, 50, 1000), -2600, 2),
          with_wealth(single_adult(3, 48, 1000), -2600, 2),
          with_wealth(single_adult(4, 60, 1000), 1040000),
          with_wealth(single_adult(5, 30, 1000), 5200),
          with_wealth(single_adult(6, 75, 1000), 1040000, 6),
          with_wealth(single_adult(7, 75, 1000), 1040000, 6)};
}

// The chain from the reading to the first year: the rows hold the bounded
// money, and the two warnings give the records, the units and the money the
// bounds changed, as the units read it (a couple's once, a split couple's
// shared), and are logged for the warnings report.
TEST(StartingWealthBounds, RaisedDebtsAndCutWealthAreSaidOnceEachWithTheMoney) {
  BoundedJob t;
  t.job.options.DemographicOptions(1) = 70;
  t.job.options.ExpectationOptions(16) = 0.5;
  t.write_records(bounded_records());
  initialise_starting_population(t.job, t.services);
  const PopulationStore& s = t.store();
  ASSERT_EQ(s.unit_count, 7);
  const double expected_w[] = {0, 0, 0, 10000, 100, 5000, 5000};
  for (int row = 1; row <= 7; ++row) EXPECT_NEAR(s.w(row, 1), expected_w[row - 1], 1e-9) << row;

  const std::string file = "\"" + (t.root.path() / "starting_pop.dat").string() + "\"";
  const std::string raised = file + ": 3 records (2 units), raised by 7,800.00 in all;\nthey are records 1, 2 and 3";
  const std::string cut = file + ": 3 records (3 units), cut by 1,040,000.00 in all;\nthey are records 4, 6 and 7";
  ASSERT_EQ(t.job.warnings.warning_count(), 2);
  EXPECT_EQ(t.job.warnings.entry(1), kRaisedDebtWarning);
  EXPECT_EQ(t.job.warnings.place(1), raised);
  EXPECT_EQ(t.job.warnings.entry(2), kCutWealthWarning);
  EXPECT_EQ(t.job.warnings.place(2), cut);
  const std::string console = t.console_text();
  EXPECT_NE(console.find("WARNING: wealth in starting_pop.dat below the lower bound of wealth at the\n"
                         "record's age (column 11 of the age schedules) is raised to the bound:\n"
                         "the first year holds more money than the records give\n" +
                         raised + "\n"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("WARNING: wealth in starting_pop.dat above the state grid's upper bound of\n"
                         "wealth at the record's age is cut to the bound:\n"
                         "the first year holds less money than the records give\n" +
                         cut + "\n"),
            std::string::npos)
      << console;
}

TEST(StartingWealthBounds, RecordsWithinTheBoundsGiveNoWarning) {
  BoundedJob t;
  t.write_records({with_wealth(single_adult(1, 40, 1000), 0), with_wealth(single_adult(2, 60, 1000), 520000)});
  initialise_starting_population(t.job, t.services);
  EXPECT_EQ(t.job.warnings.warning_count(), 0);
  EXPECT_EQ(t.console_text().find("WARNING"), std::string::npos) << t.console_text();
}

// Named up to five, all counted; one record is said as one.
TEST(StartingWealthBounds, TheDetailNamesTheFirstRecords) {
  BoundedStartingWealth many;
  many.records = 7;
  many.units = 6;
  many.money = 1234567.891;
  many.first = {1, 2, 4, 8, 9};
  EXPECT_EQ(bounded_wealth_detail(many, false, "\"f\""),
            "\"f\": 7 records (6 units), cut by 1,234,567.89 in all;\nthe first are records 1, 2, 4, 8, 9");
  BoundedStartingWealth one;
  one.records = 1;
  one.units = 1;
  one.money = 5000;
  one.first = {3};
  EXPECT_EQ(bounded_wealth_detail(one, true, "\"f\""), "\"f\": 1 record (1 unit), raised by 5,000.00 in all;\nit is record 3");
}

}  // namespace
