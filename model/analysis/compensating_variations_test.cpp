#include "analysis/compensating_variations.h"

#include <gtest/gtest.h>

#include <numeric>

#include "testing/fatal_lines.h"
#include "testing/test_job.h"

namespace {

constexpr int kFirstAge = 20, kLastAge = 30;

struct TenthCase : TestJob {
  Array2<double> cv, differences;
  std::vector<std::int32_t> rank;

  explicit TenthCase(int rows) {
    options().ModelOptions(6) = kFirstAge;
    options().ModelOptions(7) = kLastAge;
    cv.resize(rows, 3);
    differences.resize(kLastAge - kFirstAge + 1, 181);
    differences.fill(-7.0);  // every cell of columns 162..171 is cleared first
    rank.resize(static_cast<std::size_t>(rows));
    std::iota(rank.begin(), rank.end(), 1);
  }
  // Unit `row` valued at age `age` with weight `weight`.
  void unit(int row, int age, double value, double weight = 1.0) {
    cv(row, 1) = value;
    cv(row, 2) = age;
    cv(row, 3) = weight;
  }
  double tenth(int age, int j) const { return differences(age - kFirstAge + 1, 161 + j); }
  void tabulate() { tabulate_compensating_variations(job, rank, cv, differences); }
};

// Sixty units of weight 1 at an age: P = 6, tenth 1 takes rank positions
// 1..5, tenths 2..9 six each, tenth 10 positions 54..60; each adds its value
// over 6. The rank order decides: here the rows in reverse.
TEST(CompensatingVariationTenths, SixtyUnitsFillTheTenthsInRankOrder) {
  TenthCase c(62);
  for (int row = 1; row <= 60; ++row) c.unit(row, 25, row);
  c.unit(61, 26, 1000.0);       // another age
  c.unit(62, 25, 1000.0, 0.0);  // no weight
  std::reverse(c.rank.begin(), c.rank.end());
  c.tabulate();
  // Rank positions 1..60 are rows 60..1 (rows 61 and 62 come first and
  // count for nothing at age 25).
  auto sum_of_positions = [](int from, int to) {
    double s = 0.0;
    for (int position = from; position <= to; ++position) s += 61 - position;
    return s;
  };
  EXPECT_DOUBLE_EQ(c.tenth(25, 1), sum_of_positions(1, 5) / 6.0);
  for (int j = 2; j <= 9; ++j)
    EXPECT_DOUBLE_EQ(c.tenth(25, j), sum_of_positions(6 * (j - 1), 6 * j - 1) / 6.0) << j;
  EXPECT_DOUBLE_EQ(c.tenth(25, 10), sum_of_positions(54, 60) / 6.0);
  for (int j = 1; j <= 10; ++j) {
    EXPECT_EQ(c.tenth(26, j), 0.0) << "one unit at 26 is not enough";
    EXPECT_EQ(c.tenth(20, j), 0.0) << "cleared";
  }
  EXPECT_EQ(c.differences(6, 161), -7.0) << "columns outside 162..171 are left";
}

// An age is filled only with more than 50 valued units; the ages left at 0
// for it are named on the console.
TEST(CompensatingVariationTenths, FiftyUnitsAreTooFew) {
  for (const int units : {50, 51}) {
    TenthCase c(units);
    for (int row = 1; row <= units; ++row) c.unit(row, 28, 1.0);
    c.tabulate();
    double filled = 0.0;
    for (int j = 1; j <= 10; ++j) filled += c.tenth(28, j);
    EXPECT_EQ(filled > 0.0, units == 51) << units;
    EXPECT_EQ(c.out.str(), units == 51 ? ""
                                       : "compensating variations: the ages 28 hold 50 or fewer valued units "
                                         "each and are left at 0\n")
        << units;
  }
  // Runs of ages are joined; an age no unit reached is not among them.
  TenthCase c(10);
  for (const auto& [row, age] : std::vector<std::pair<int, int>>{{1, 20}, {2, 21}, {3, 22}, {4, 25}, {5, 27}, {6, 28}})
    c.unit(row, age, 1.0);
  c.tabulate();
  EXPECT_EQ(c.out.str(),
            "compensating variations: the ages 20 to 22, 25 and 27 to 28 hold 50 or fewer valued units each and are "
            "left at 0\n");
}

// Trimming 5 % of 200 leaves out the ten lowest and ten highest in rank
// order; the 180 left fill tenths of 18 (17 in the first, 19 in the last).
TEST(CompensatingVariationTenths, TrimmingLeavesOutBothEnds) {
  for (const double trim : {0.0, 1.0}) {
    TenthCase c(200);
    c.options().ModelOptions(66) = trim;
    c.options().ModelOptions(67) = 5;
    for (int row = 1; row <= 200; ++row) c.unit(row, 30, row <= 10 || row > 190 ? 1000.0 : 1.0);
    c.tabulate();
    if (trim > 0.5) {
      EXPECT_DOUBLE_EQ(c.tenth(30, 1), 17.0 / 18.0);
      for (int j = 2; j <= 9; ++j) EXPECT_DOUBLE_EQ(c.tenth(30, j), 1.0) << j;
      EXPECT_DOUBLE_EQ(c.tenth(30, 10), 19.0 / 18.0);
    } else {
      EXPECT_DOUBLE_EQ(c.tenth(30, 1), (10 * 1000.0 + 9) / 20.0);
      EXPECT_DOUBLE_EQ(c.tenth(30, 10), (10 * 1000.0 + 11) / 20.0);
    }
  }
}

// The policy segments of the job-switch mode, from the job's settings.
TEST(CompensatingVariationSegments, SegmentsFollowTheChangeYears) {
  struct Case {
    int count;
    std::array<int, 4> years;
    std::vector<std::array<int, 2>> spans;
  };
  const Case cases[] = {
      {-1, {2018, 0, 0, 0}, {}},
      {0, {0, 0, 0, 0}, {{0, -1}}},  // as a job without change years: nobody
      {0, {99999, 0, 0, 0}, {{0, 99998}}},
      {1, {0, 0, 0, 0}, {{0, -1}, {0, 99999}}},
      {2, {2018, 2021, 0, 0}, {{0, 2017}, {2018, 2020}, {2021, 99999}}},
      {3, {2016, 2018, 2020, 0}, {{0, 2015}, {2016, 2017}, {2018, 2019}, {2020, 99999}}},
  };
  for (const Case& c : cases) {
    TestJob t;
    JobSettings& s = t.job.settings;
    s.comparison_job_count = c.count;
    s.comparison_job_bounds = c.years;
    s.comparison_job_names = {"first", "second", "third", "fourth"};
    const auto segments = policy_segments(s);
    ASSERT_EQ(segments.size(), c.spans.size()) << c.count;
    for (std::size_t k = 0; k < segments.size(); ++k) {
      EXPECT_EQ(segments[k].first_year, c.spans[k][0]) << c.count << " " << k;
      EXPECT_EQ(segments[k].last_year, c.spans[k][1]) << c.count << " " << k;
      // Segment 0 loads the first name; the settings let no later segment
      // load a job of its own.
      EXPECT_EQ(segments[k].load, k == 0 ? "first" : "") << c.count << " " << k;
    }
  }
  TestJob t;
  t.job.settings.comparison_job_count = 4;
  const auto lines = fatal_lines([&] { policy_segments(t.job.settings); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "the job gives 4 policy changes (comparison_job_count of its settings)");
}

// A couple whose partners differ in age is valued where the simulation
// valued it: at the reference adult's row, period and age. Cohort positions
// 1..11 are the birth years 1990..2000; the store holds 2015 and 2016.
TEST(CompensatingVariationMembers, APartnerIsValuedAtItsReferenceAdult) {
  TestJob t;
  JobOptions& o = t.options();
  o.ModelOptions(6) = 20;
  o.SimulationFrameOptions(3) = 2015;
  o.SimulationFrameOptions(10) = 2000;
  o.SimulationFrameOptions(11) = 1990;
  o.SimulationFrameOptions(12) = 11;
  t.job.settings.birth_cohort_count = 11;
  t.job.settings.age_count = 81;
  PopulationStore& s = t.job.population;
  const int rows = 5;
  s.years_held = 2;
  s.reference_period = 1;
  s.unit_count = rows;
  s.psnno.allocate(rows);
  s.bcohort.allocate(rows);
  for (StoreArray2* a : {&s.age, &s.na, &s.ben_unit}) a->allocate(rows, 2);
  struct Row {
    double person, birth_year, unit, adults;
  };
  // The partner born in 1990 heads no unit; its reference adult, born in
  // 1993, has left by 2016. Person 14 names a unit that no row holds.
  const Row held[rows] = {
      {10, 1990, 11, 2}, {11, 1993, 11, 2}, {12, 1995, 12, 1}, {13, 1991, 13, 2}, {14, 1992, 99, 2}};
  for (int r = 1; r <= rows; ++r) {
    const Row& h = held[r - 1];
    s.psnno(r) = h.person;
    s.bcohort(r) = h.birth_year - 1989;
    for (int c = 1; c <= 2; ++c) {
      s.age(r, c) = 2015 + c - 1 - h.birth_year;
      s.ben_unit(r, c) = h.unit;
      s.na(r, c) = h.adults;
    }
  }
  s.age(2, 2) = 0;  // left
  const PersonRows persons = rows_of_persons(s);
  struct Case {
    int row, column;
    ValuedMember expected;
  };
  const ValuedMember own{0, 0, 0, 0};
  const Case cases[] = {
      {1, 1, {2, 3, 22, 7}},  // the reference adult, 22 in 2015
      {1, 2, own},            // its reference adult is not held in 2016
      {2, 1, own},            // a reference adult
      {3, 1, own},            // single
      {4, 1, own},            // heads its couple
      {5, 1, own},            // no row holds its unit
  };
  for (const Case& c : cases) {
    const ValuedMember m = valued_member(t.job, persons, c.row, c.column, own);
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
    EXPECT_EQ(m.row, c.expected.row);
    EXPECT_EQ(m.period, c.expected.period);
    EXPECT_EQ(m.age, c.expected.age);
    EXPECT_EQ(m.pension_age_rule, c.expected.pension_age_rule);
  }
}

}  // namespace
