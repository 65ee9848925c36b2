/*
 * Checks the birth year, the year offsets and the schedule rules on jobs filled by cohort_job.
 * That helper switches the rules off and gives the five schedules different defaults, 67 to 71, so
 * a result shows which schedule it came from. Tests then switch on the rules they need and ask for
 * outputs by name.
 */
#include "numerics/age_year_pension_ages.h"

#include <gtest/gtest.h>

#include "testing/test_job.h"

namespace {

// Cohorts born 1950 to 1990 in 5 cohorts, first model age 20; every schedule
// defaults to 66 + its number with all rules off (age 999).
void cohort_job(TestJob& t, int cohorts = 5) {
  JobOptions& o = t.options();
  o.ModelOptions(6) = 20;
  o.ModelOptions(12) = 2010;
  o.PolicyParameters(9) = 2015;
  o.SimulationFrameOptions(3) = 2000;
  o.SimulationFrameOptions(10) = 1990;
  o.SimulationFrameOptions(11) = 1950;
  o.SimulationFrameOptions(12) = cohorts;
  t.job.settings.birth_cohort_count = cohorts;
  o.EmploymentOptions(9) = 58.4;
  // Written out as numbers rather than through the header's constants, so a wrong constant there
  // makes the tests fail.
  const int firsts[] = {70, 87, 102, 117, 132};
  for (int s = 0; s < 5; ++s) {
    // These are the age offsets of the six rules. The age 999 alone disables a rule, whatever its
    // year element holds.
    for (int age_offset : {7, 5, 3, 0, 10, 12}) o.PolicyParameters(firsts[s] + age_offset) = 999;
    o.PolicyParameters(firsts[s] + 14) = 66 + s + 1;
  }
}

// Position 1.25 gives 1950 + 0.25 / 4 * 40 = 1952.5, hence 1953. Index 3 with first age 20 is age
// 22, so the calendar year is 22 more than the birth year.
TEST(AgeYearPensionAges, BirthYearOfTheCohortPosition) {
  const struct {
    int cohorts;
    double position;
    int birth_year;
  } cases[] = {
      {5, 1.0, 1950}, {5, 3.0, 1970}, {5, 5.0, 1990}, {5, 1.5, 1955},
      {5, 1.25, 1953},  // 1952.5 rounds away from zero
      {1, 4.0, 1990},   // one cohort: the position is ignored
  };
  for (const auto& c : cases) {
    TestJob t;
    cohort_job(t, c.cohorts);
    std::int32_t age = 0, year = 0;
    derive_age_year_and_pension_ages(t.job, 3, c.position, age, year);
    EXPECT_EQ(age, 22);
    EXPECT_EQ(year, 22 + c.birth_year) << c.position;
  }
}

// Index 41 is age 60 and position 3 is born 1970, which gives 2030. The offsets are taken from
// 2010, 2015 and 2000.
TEST(AgeYearPensionAges, YearOffsetsAgainstTheThreeReferenceYears) {
  TestJob t;
    cohort_job(t);
  std::int32_t age, year, since_model = 0, since_policy = 0, since_first = 0;
  derive_age_year_and_pension_ages(t.job, 41, 3.0, age, year,
                                   {.years_since_model_base = &since_model,
                                    .years_since_policy_base = &since_policy,
                                    .years_since_first_simulated = &since_first});
  EXPECT_EQ(year, 2030);
  EXPECT_EQ(since_model, 20);
  EXPECT_EQ(since_policy, 15);
  EXPECT_EQ(since_first, 30);
}

// Each case switches on a single rule, so any other outcome must be the default 67 under rule 7.
// Rule 3 in 2019 fails as 2019 - 1955 = 64 is below 65.
TEST(AgeYearPensionAges, StatePensionAgeRules) {
  // Cohort position 1.5: born 1955.
  const struct {
    const char* name;
    int year_offset, age_offset;
    double year, rule_age;
    int spa, rule;
  } cases[] = {
      {"rule 1 holds in the year", 6, 7, 2020, 65, 65, 1},
      {"rule 2 holds in the year", 4, 5, 2020, 64, 64, 2},
      {"rule 3 does not hold a year early", 2, 3, 2019, 65, 67, 7},
      {"rule 4 needs the age before the year", 9, 0, 2020, 65, 67, 7},
      {"rule 4 holds a year later", 9, 0, 2021, 65, 65, 4},
      {"rule 5", 11, 10, 2030, 61, 61, 5},
      {"rule 6 with age 999 passes to the default", 13, 12, 2100, 999, 67, 7},
      {"rule 6", 13, 12, 2100, 68, 68, 6},
  };
  for (const auto& c : cases) {
    TestJob t;
    cohort_job(t);
    t.options().PolicyParameters(70 + c.year_offset) = c.year;
    t.options().PolicyParameters(70 + c.age_offset) = c.rule_age;
    std::int32_t age, year, spa = 0, rule = 0;
    derive_age_year_and_pension_ages(t.job, 1, 1.5, age, year,
                                     {.state_pension_age = &spa, .state_pension_age_rule = &rule});
    EXPECT_EQ(spa, c.spa) << c.name;
    EXPECT_EQ(rule, c.rule) << c.name;
  }
}

// Rule 1 fails because 2000 - 1955 = 45 is below 60. Rules 2 and 3 would both hold with 2030 -
// 1955 = 75, so getting 63 and not 62 proves the order. The other schedules keep their defaults,
// which shows that the changes stay within the first block.
TEST(AgeYearPensionAges, EarlierRulesWinAndEverySchedulesReadsItsOwnBlock) {
  TestJob t;
    cohort_job(t);
  JobOptions& o = t.options();
  o.PolicyParameters(70 + 6) = 2000;  // rule 1 (age 60) does not hold for 1955 ...
  o.PolicyParameters(70 + 7) = 60;
  o.PolicyParameters(70 + 4) = 2030;  // ... rule 2 does, and rule 3 is not reached
  o.PolicyParameters(70 + 5) = 63;
  o.PolicyParameters(70 + 2) = 2030;
  o.PolicyParameters(70 + 3) = 62;
  std::int32_t age, year, spa, rule, earliest, regime2, regime3, latest, penalty;
  derive_age_year_and_pension_ages(
      t.job, 1, 1.5, age, year,
      {.state_pension_age = &spa, .state_pension_age_rule = &rule, .earliest_pension_age = &earliest,
       .retirement_threshold_regime2 = &regime2, .retirement_threshold_regime3 = &regime3,
       .latest_pension_age = &latest, .wage_penalty_age = &penalty});
  EXPECT_EQ(spa, 63);
  EXPECT_EQ(rule, 2);
  EXPECT_EQ(earliest, 68);
  EXPECT_EQ(regime2, 69);
  EXPECT_EQ(regime3, 70);
  EXPECT_EQ(latest, 71);
  EXPECT_EQ(penalty, 58);  // EmploymentOptions 9 rounded
}

// Element 12 above 0.5 makes the penalty age follow schedule 2, whose default is 66 + 2 = 68.
// EmploymentOptions element 9 would have given 58. The earliest pension age itself is not
// requested, so the lookup must run for the penalty age alone.
TEST(AgeYearPensionAges, WagePenaltyAgeFromTheEarliestPensionAge) {
  TestJob t;
    cohort_job(t);
  t.options().EmploymentOptions(12) = 1;
  std::int32_t age, year, penalty = 0, untouched = -5;
  derive_age_year_and_pension_ages(t.job, 1, 1.0, age, year, {.wage_penalty_age = &penalty});
  EXPECT_EQ(penalty, 68);
  EXPECT_EQ(untouched, -5);
}

}  // namespace
