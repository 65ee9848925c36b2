/*
 * Checks the retirement ramp, the entry-wage table numbers and the yearly wage level on small
 * hand-worked inputs. The first two need only an option record or plain flags, while the yearly
 * level reads its options and series from a TestJob.
 */
#include "parameters/wage_rules.h"

#include <gtest/gtest.h>

#include "core/fatal.h"
#include "testing/test_job.h"

namespace {

TEST(WageRules, RetirementPenaltyRampsOrStepsAtEqualAges) {
  // At age 59 of a 50 to 60 ramp the penalty is 0.1 + 0.2 x 9 / 10 = 0.28 and the next 0.3,
  // meeting the held value. With both ages 60 there is no ramp, so 59 gives 0.1 now and 0.3 next.
  const struct {
    double first_age, last_age;  // EmploymentOptions 9 and 13
    int age;
    double now, next;
  } cases[] = {
      {50, 60, 50, 0.1, 0.12},  {50, 60, 55, 0.2, 0.22}, {50, 60, 59, 0.28, 0.3},
      {50, 60, 60, 0.3, 0.3},   {50, 60, 70, 0.3, 0.3},  {60, 60, 58, 0.1, 0.1},
      {60, 60, 59, 0.1, 0.3},   {60, 60, 60, 0.3, 0.3},  {60, 60, 61, 0.3, 0.3},
  };
  for (const auto& k : cases) {
    OptionRecord E("EmploymentOptions", 60);
    E(9) = k.first_age, E(13) = k.last_age, E(14) = 0.1, E(15) = 0.3;
    EXPECT_NEAR(retirement_wage_penalty(E, k.age), k.now, 1e-15) << k.last_age << " " << k.age;
    EXPECT_NEAR(next_year_retirement_wage_penalty(E, k.age), k.next, 1e-15)
        << k.last_age << " " << k.age;
  }
}

TEST(WageRules, EntryWageTablesNestStageStudyAndCouple) {
  EXPECT_EQ(entry_wage_table(true, false, false), 1);
  EXPECT_EQ(entry_wage_table(true, false, true), 2);
  EXPECT_EQ(entry_wage_table(true, true, false), 3);
  EXPECT_EQ(entry_wage_table(false, false, false), 5);
  EXPECT_EQ(entry_wage_table(false, true, true), 8);
}

TEST(WageRules, YearFactorByEducationAndItsLimits) {
  TestJob t;
  DerivedParameters& d = t.job.derived;
  d.first_series_year = 2000;
  for (int k : {7, 8, 9}) {
    d.MacroYearSeries(k).resize(3);
    // Each series holds its own member number over ten, so the result shows which one was read.
    d.MacroYearSeries(k).fill(k / 10.0);
  }
  EXPECT_EQ(wage_year_factor(t.job, true, 2002), 0.7);  // education not modelled
  t.options().ModelOptions(62) = 1;
  EXPECT_EQ(wage_year_factor(t.job, true, 2000), 0.9);
  EXPECT_EQ(wage_year_factor(t.job, false, 2001), 0.8);
  try {
    // 2003 would be index 4 of a three-year series.
    wage_year_factor(t.job, false, 2003);
    ADD_FAILURE() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines().front(),
              "the wage level of 2003 is read from MacroYearSeries 8 (the non-graduate wage "
              "level), which holds 3 years from 2000");
  }
}

}  // namespace
