/*
 * Checks the ages, years and counts that derive_derivation_frame computes from a job's options and
 * the bounds of the demographic tables. The tests build a small job and a fixture whose tables
 * share one range of ages and years, then move single options or bounds, so that the expected
 * figures can be worked out by hand.
 */
#include "parameters/derivation_frame.h"

#include <gtest/gtest.h>

#include "parameters/parameters_testing.h"

namespace {

// One option value and the frame it must give. The counts include both ends of their ranges, so
// ages 16 to 30 make 15.
struct FrameCase {
  const char* name;
  double fertility_job;  // ModelOptions element 31
  int first_table_age, last_table_age, half_age_span, first_table_year, first_series_year,
      last_series_year, first_cohort_entry_year, last_cohort_entry_year;
  int table_age_count, table_year_count, series_year_count, cohort_year_count;
};

TEST(DerivationFrame, TableAgesAndYearsOfTheSmallJob) {
  // Tables at ages 16-30 and years 2000-2004; model ages 20-30; cohorts born
  // 1980-1984. Cohort-based years: the first cohort reaches 16 in 1996, the
  // last reaches 30 in 2014 and 16 in 2000; the series start when the first
  // cohort is 20. Table-based (fertility job): half span (30 - 16) / 2 = 7,
  // years 2000 - 7 = 1993 to 30 + 2004 - 7 - 16 = 2011.
  const FrameCase cases[] = {
      {"cohort years", 0.0, 16, 30, 7, 1996, 2000, 2014, 1996, 2000, 15, 19, 15, 5},
      {"element 31 exactly 0.5", 0.5, 16, 30, 7, 1996, 2000, 2014, 1996, 2000, 15, 19, 15, 5},
      {"fertility job", 1.0, 16, 30, 7, 1993, 1997, 2011, 1993, 1997, 15, 19, 15, 5},
  };
  // Year counts of the first case: 2014 - 1996 + 1 = 19 table years, 2014 - 2000 + 1 = 15 series
  // years and 2000 - 1996 + 1 = 5 cohort years.
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestJob t;
    set_small_frame(t.job);
    t.options().ModelOptions(31) = c.fertility_job;
    DemographicFixture demog(16, 30, 2000, 2004);
    const DerivationFrame f = derive_derivation_frame(t.job, demog.source().bounds, 2);
    EXPECT_EQ(f.first_table_age, c.first_table_age);
    EXPECT_EQ(f.last_table_age, c.last_table_age);
    EXPECT_EQ(f.half_age_span, c.half_age_span);
    EXPECT_EQ(f.first_table_year, c.first_table_year);
    EXPECT_EQ(f.first_series_year, c.first_series_year);
    EXPECT_EQ(f.last_series_year, c.last_series_year);
    EXPECT_EQ(f.first_cohort_entry_year, c.first_cohort_entry_year);
    EXPECT_EQ(f.last_cohort_entry_year, c.last_cohort_entry_year);
    // Literals, because these come from the birth tables in both kinds of job: 2000 - 7 and 2004 -
    // 7.
    EXPECT_EQ(f.stored_first_cohort_year, 1993);
    EXPECT_EQ(f.stored_last_cohort_year, 1997);
    EXPECT_EQ(f.counts.table_age_count, c.table_age_count);
    EXPECT_EQ(f.counts.table_year_count, c.table_year_count);
    EXPECT_EQ(f.counts.series_year_count, c.series_year_count);
    EXPECT_EQ(f.counts.cohort_year_count, c.cohort_year_count);
    EXPECT_EQ(f.first_series_year - f.first_table_year, 20 - f.first_table_age);
    EXPECT_EQ(f.counts.age_count, 11);
    EXPECT_EQ(f.counts.financial_series_count, 2);
  }
}

TEST(DerivationFrame, LowestTableAgeFollowsTheChildrenSwitch) {
  struct {
    double children_modelled;
    int expected;
  } cases[] = {{1.0, 15}, {0.5, 14}};
  // The switch is on only above 0.5: 1.0 takes the minimum of tables 20, 21, 27 and 28, while 0.5
  // takes that of tables 17 and 24. The birth tables stay at 18 and so do not decide.
  for (const auto& c : cases) {
    TestJob t;
    set_small_frame(t.job);
    t.options().ModelOptions(19) = c.children_modelled;
    DemographicFixture demog(18, 30, 2000, 2004);
    for (int table : {20, 21, 27, 28}) demog.first_row(table) = 15;
    for (int table : {17, 24}) demog.first_row(table) = 14;
    demog.first_row(1) = 10;  // the mortality tables play no part
    EXPECT_EQ(derive_derivation_frame(t.job, demog.source().bounds, 0).first_table_age, c.expected);
  }
}

TEST(DerivationFrame, HalfAgeSpanTruncatesAndCountsFollowTheOptions) {
  // (85 - 15) / 2 = 35, 71 / 2 is cut to 35 and 72 / 2 = 36. Only table 40 is lengthened, so the
  // latest last age among the birth tables has to be found.
  for (const auto& [last_age, half] : {std::pair{85, 35}, std::pair{86, 35}, std::pair{87, 36}}) {
    TestJob t;
    set_small_frame(t.job);
    DemographicFixture demog(15, 30, 2000, 2004);
    demog.last_row(40) = last_age;
    EXPECT_EQ(derive_derivation_frame(t.job, demog.source().bounds, 0).half_age_span, half);
  }
  TestJob t;
  set_small_frame(t.job);
  OptionRecord& eo = t.options().EducationOptions;
  DemographicFixture demog(16, 30, 2000, 2004);
  EXPECT_EQ(derive_derivation_frame(t.job, demog.source().bounds, 0).nongraduate_category_count, 1);
  eo(10) = 1;
  // With element 10 on, elements 11 to 14 are summed; 13 is left as it was, so the three ones give
  // 3.
  eo(11) = eo(12) = eo(14) = 1;
  EXPECT_EQ(derive_derivation_frame(t.job, demog.source().bounds, 0).nongraduate_category_count, 3);
  t.options().DemographicOptions(4) = 250.4;
  const DerivationFrame f = derive_derivation_frame(t.job, demog.source().bounds, 0);
  EXPECT_EQ(f.demographic_test_units, 250);
  EXPECT_EQ(f.child_age_slots, 4);
}

}  // namespace
