// The factor inputs of the general-equilibrium job on a hand population of
// the reference year 2015 (column 2 of four years held), ages 20 to 100,
// five birth cohorts 1915, 1935, ..., 1995.

#include "experiments/ge_population_aggregates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "population/population_test_job.h"

namespace {

struct Row {
  double age, cohort, w2, labinc, na;
};

struct AggregatesJob : PopulationTestJob {
  explicit AggregatesJob(const std::vector<Row>& rows) {
    JobOptions& o = job.options;
    o.ModelOptions(6) = 20;
    o.ModelOptions(7) = 100;
    o.ModelOptions(18) = 1;
    o.SimulationFrameOptions(1) = 1;
    o.SimulationFrameOptions(3) = 2015;
    o.SimulationFrameOptions(10) = 1995;
    o.SimulationFrameOptions(11) = 1915;
    o.SimulationFrameOptions(12) = 5;
    job.settings.birth_cohort_count = 5;
    job.settings.age_count = 81;
    PopulationStore& s = store();
    const int n = static_cast<int>(rows.size());
    for (StoreArray2* a : {&s.age, &s.w2, &s.labinc, &s.na}) a->allocate(n, 4);
    s.bcohort.allocate(n);
    s.unit_count = n;
    for (int i = 1; i <= n; ++i) {
      const Row& r = rows[static_cast<std::size_t>(i - 1)];
      s.bcohort(i) = r.cohort;
      for (int t = 1; t <= 4; ++t) {
        // Other years hold other amounts, which must not count.
        s.age(i, t) = t == 2 ? r.age : r.age + 7;
        s.w2(i, t) = t == 2 ? r.w2 : 1e6;
        s.labinc(i, t) = t == 2 ? r.labinc : 1e6;
        s.na(i, t) = r.na;
      }
    }
  }
  std::pair<double, double> aggregates() {
    double W = -1, L = -1;
    compute_ge_population_aggregates(job, W, L);
    return {W, L};
  }
};

// Cohort 1 is born in 1915, cohort 4 in 1975, cohort 3 in 1955.
const std::vector<Row> kRows = {
    {100, 1, 1000, 10, 1},  // the oldest age of the life course, in 2015: counts
    {101, 1, 2000, 20, 1},  // one year older: does not count
    {0, 2, 4000, 40, 1},    // absent in the reference year
    {40, 4, 300, 100, 2},   // a couple's two rows, each carrying the unit's amounts
    {40, 4, 300, 100, 2},
    {19, 5, 8000, 80, 1},   // below the youngest age
    {62, 3, 500, 50, 1},    // in 2017: deflated by two years of growth
};

TEST(GePopulationAggregates, CountsTheAgesOfTheLifeCourseSharesCouplesAndDeflates) {
  AggregatesJob t(kRows);
  t.job.options.EconomyOptions(9) = 0.02;
  const double f = std::pow(1.02, -2.0);
  auto [W, L] = t.aggregates();
  EXPECT_DOUBLE_EQ(W, 1000 + 300 + 500 * f);  // wealth is a stock: not times 52
  EXPECT_DOUBLE_EQ(L, 52 * (10 + 100 + 50 * f));

  // Each row its full amounts when adults are not held explicitly; the scale
  // factor multiplies both.
  t.job.options.ModelOptions(18) = 0.5;
  t.job.options.SimulationFrameOptions(1) = 10;
  std::tie(W, L) = t.aggregates();
  EXPECT_DOUBLE_EQ(W, 10 * (1000 + 600 + 500 * f));
  EXPECT_DOUBLE_EQ(L, 10 * 52 * (10 + 200 + 50 * f));

  // Without growth every row's deflator is 1.
  t.job.options.EconomyOptions(9) = 0;
  std::tie(W, L) = t.aggregates();
  EXPECT_DOUBLE_EQ(W, 10 * 2100.0);
  EXPECT_DOUBLE_EQ(L, 10 * 52 * 260.0);
}

TEST(GePopulationAggregates, NoAgesOrNoRowsGiveZeros) {
  AggregatesJob t(kRows);
  t.job.settings.age_count = 0;
  EXPECT_EQ(t.aggregates(), std::make_pair(0.0, 0.0));
  t.job.settings.age_count = 81;
  t.store().unit_count = 0;
  EXPECT_EQ(t.aggregates(), std::make_pair(0.0, 0.0));
}

// The sums run ages first: the row of age 40 is added before the row of age
// 100 above it, whatever the rows' order. Rounding shows the order.
TEST(GePopulationAggregates, SumsAgeByAgeThenRowByRow) {
  AggregatesJob t({{100, 1, 1.0, 0, 1}, {40, 4, 1e17, 0, 1}, {40, 4, -1e17, 0, 1}});
  EXPECT_EQ(t.aggregates().first, 1.0);  // (1e17 - 1e17) + 1, not (1 + 1e17) - 1e17
}

}  // namespace
