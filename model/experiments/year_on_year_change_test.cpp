/*
 * Checks the mean log change against hand-built rows: which rows count, how they are weighted, and
 * the stop when none remain. Each test fills a small store through ConsumptionJob, calls the
 * function and compares with a mean worked out from the same logs, or with the exact lines of the
 * stop.
 */
#include "experiments/year_on_year_change.h"

#include <gtest/gtest.h>

#include <cmath>

#include "population/population_test_job.h"

namespace {

struct Row {
  double age_now, age_next, cons_now, cons_next, na_next;
};

// Puts "now" in year column 2 and "next" in column 3, so the tests rely on the base job having
// reference period 2.
struct ConsumptionJob : PopulationTestJob {
  explicit ConsumptionJob(const std::vector<Row>& rows) {
    job.options.ModelOptions(18) = 1;
    job.options.SimulationFrameOptions(3) = 2015;
    PopulationStore& s = store();
    const int n = static_cast<int>(rows.size());
    for (StoreArray2* a : {&s.age, &s.cons, &s.na}) a->allocate(n, 4);
    job.settings.population_size = n;
    s.unit_count = n;
    for (int i = 1; i <= n; ++i) {
      const Row& r = rows[static_cast<std::size_t>(i - 1)];
      s.age(i, 2) = r.age_now;
      s.age(i, 3) = r.age_next;
      s.cons(i, 2) = r.cons_now;
      s.cons(i, 3) = r.cons_next;
      s.na(i, 3) = r.na_next;
      s.cons(i, 1) = s.cons(i, 4) = 1e-3;  // other years do not count
    }
  }
};

const std::vector<Row> kRows = {
    {30, 31, 100, 110, 1},   // a single adult
    {40, 41, 200, 240, 2},   // a couple's two rows
    {40, 41, 200, 240, 2},
    {50, 0, 100, 900, 1},    // present now, gone next year
    {0.1, 1, 100, 900, 1},   // not present now (0.1 or below)
    {60, 61, 0, 150, 1},     // no log of a consumption of 0: left out and counted
    {70, 71, 150, -1, 1},
};

TEST(YearOnYearChange, RowsInBothYearsEachUnitOnceTheRestLeftOutAndCounted) {
  ConsumptionJob t(kRows);
  const double d1 = std::log(110.0) - std::log(100.0), d2 = std::log(240.0) - std::log(200.0);
  YearOnYearChange c = mean_year_on_year_change(t.job, "the test population");
  // Three rows count, with weights 1 + 0.5 + 0.5 = 2; the couple's two halves add up to one
  // change.
  EXPECT_DOUBLE_EQ(c.mean, (d1 + 0.5 * d2 + 0.5 * d2) / 2.0);
  EXPECT_EQ(c.rows_left_out, 2);

  // The option must be above 0.5 to count as on, so exactly 0.5 tests the edge of the off side.
  t.job.options.ModelOptions(18) = 0.5;  // every counted row weighs 1
  c = mean_year_on_year_change(t.job, "the test population");
  EXPECT_DOUBLE_EQ(c.mean, (d1 + 2 * d2) / 3.0);
  double mean = 0;
  mean_year_on_year_change(t.job, mean);
  EXPECT_EQ(mean, c.mean);
}

// The first row is gone next year and the second has a consumption of 0, so the weights sum to 0.
// The 2015 in the message is the fixture's SimulationFrameOptions element 3.
TEST(YearOnYearChange, NoRowLeftStops) {
  ConsumptionJob t({{50, 0, 100, 900, 1}, {60, 61, 0, 150, 1}});
  EXPECT_EQ(fatal_lines([&] { mean_year_on_year_change(t.job, "the baseline population"); }),
            (std::vector<std::string>{
                "no row of the baseline population is present in both 2015 and 2016 with a "
                "consumption above 0",
                "expected rows present in the reference year of the simulation "
                "(SimulationFrameOptions element 3) and the next, for the mean year-on-year "
                "change of log consumption"}));
}

}  // namespace
