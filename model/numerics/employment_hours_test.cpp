/*
 * Runs compute_employment_hours_and_shares on small jobs whose hours, shares and part-time factors
 * are round numbers, and compares all nine outputs with values worked out by hand. hours_job
 * writes the options for one regime, one source of the part-time factors and a single or couple
 * unit; a table row supplies the codes and the expected outputs, and expect_outputs compares them.
 * Each row starts from a fresh TestJob, so options set for one row cannot reach the next.
 */
#include "numerics/employment_hours.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/fatal.h"
#include "testing/test_job.h"

namespace {

// The regime is spread over three elements of EmploymentOptions: kInOrOut clears element 1,
// kPartTime sets 1 and 2, kChoiceGrid sets 1 and 22, and kProportional is what remains when 1 is
// set and both 2 and 22 are 0.
enum Regime { kInOrOut, kPartTime, kChoiceGrid, kProportional };
enum Source { kParameters, kWageEquation, kWageEquation2 };

// First model age 20, the unit aged 30 (schedule position 11), reference age 50.
// Singles: full time 0.4 before the reference age, 0.35 after, part time half
// of it, part-time factor 0.6. Couples: C = 0.8 (0.7 after), main 0.6 of it,
// part time 0.3 of it, shares 0.7 / 0.3, part-time factors 0.5 and 0.4.
void hours_job(TestJob& t, Regime regime, Source source, bool couple) {
  JobOptions& o = t.options();
  o.ModelOptions(6) = 20;
  // With this element at 0 a unit of two adults must give the single-adult result, which the last
  // row of the SingleAdult table pins.
  o.ModelOptions(18) = couple ? 1 : 0;
  o.EmploymentOptions(1) = regime == kInOrOut ? 0 : 1;
  o.EmploymentOptions(2) = regime == kPartTime ? 1 : 0;
  o.EmploymentOptions(22) = regime == kChoiceGrid ? 1 : 0;
  // Five choices are coded 0 to 4, so in the choice grid code 3 means 3 / (5 - 1) = 0.75 of
  // full-time hours.
  t.job.settings.labour_choice_count = 5;
  o.SinglesParameters(6) = 0.5;
  o.SinglesParameters(8) = 0.4;
  o.SinglesParameters(9) = 0.35;
  o.CouplesParameters(8) = 0.8;
  o.CouplesParameters(15) = 0.7;
  o.CouplesParameters(10) = 1.1;
  o.CouplesParameters(11) = 0.6;
  o.CouplesParameters(12) = 0.7;
  o.CouplesParameters(13) = 0.3;
  // 81 positions cover ages 20 to 100. Age 50 reads position 31, left at 0.0; the row using that
  // age has code 2, all full time, so the factor carries no weight there.
  o.schedules.column16.resize(81);
  o.schedules.column16.fill(0.0);
  o.schedules.column16(11) = 0.6;
  o.schedules.column17.resize(81);
  o.schedules.column17(11) = 0.5;
  if (source == kWageEquation) {
    o.WageEquationParameters(1) = 1;
    o.WageEquationParameters(26) = 39.2;
    o.WageEquationParameters(27) = 19.6;
    // The wage equation holds factors as logarithms: exp gives back 0.8, the earnings share
    // expected of a single adult at code 1, in place of the 0.6 from the schedule.
    o.WageEquationParameters(12) = std::log(0.8);
    o.WageEquationParameters(34) = std::log(0.7);
  }
  if (source == kWageEquation2) {  // e1 = 0.6, T1 = 0.5, T2 = 0.9 - 0.6
    o.WageEquation2Parameters(1) = 1;
    o.WageEquation2Parameters(19) = std::log(0.6);
    o.WageEquation2Parameters(20) = std::log(0.5);
    o.WageEquation2Parameters(18) = std::log(0.9);
  }
}

struct Expected {
  double ratio, hours1, hours2, share1, share2, ft1, pt1, ft2, pt2;
};

void expect_outputs(const EmploymentHoursAndShares& got, const Expected& want,
                    const char* name) {
  const double tol = 1e-12;
  EXPECT_NEAR(got.hours_ratio, want.ratio, tol) << name;
  EXPECT_NEAR(got.hours1, want.hours1, tol) << name;
  EXPECT_NEAR(got.hours2, want.hours2, tol) << name;
  EXPECT_NEAR(got.earnings_share1, want.share1, tol) << name;
  EXPECT_NEAR(got.earnings_share2, want.share2, tol) << name;
  EXPECT_NEAR(got.full_time1, want.ft1, tol) << name;
  EXPECT_NEAR(got.part_time1, want.pt1, tol) << name;
  EXPECT_NEAR(got.full_time2, want.ft2, tol) << name;
  EXPECT_NEAR(got.part_time2, want.pt2, tol) << name;
}

TEST(EmploymentHours, SingleAdult) {
  // Between codes 1 and 2 the outputs blend: code 1.5 gives hours 0.5 * 0.2 + 0.5 * 0.4 = 0.3 and
  // share 0.5 * 0.6 + 0.5 * 1 = 0.8. Just above 1 the part-time values are scaled by the code
  // instead. In the choice grid the part-time fraction peaks at code 2: code 1 gives 1 / 2, and
  // code 3 splits into (3 - 2) / 3 full time and 2 / 3 part time.
  const struct {
    const char* name;
    Regime regime;
    Source source;
    int age;
    double code, adults;
    Expected want;
  } cases[] = {
      {"part time", kPartTime, kParameters, 30, 1.0, 1, {0.5, 0.2, 0, 0.6, 0, 0, 1, 0, 0}},
      {"half mix", kPartTime, kParameters, 30, 1.5, 1, {0.75, 0.3, 0, 0.8, 0, 0.5, 0.5, 0, 0}},
      {"full time", kPartTime, kParameters, 30, 2.0, 1, {1, 0.4, 0, 1, 0, 1, 0, 0, 0}},
      {"below the mix threshold", kPartTime, kParameters, 30, 1.00005, 1,
       {0.5 * 1.00005, 0.2 * 1.00005, 0, 0.6 * 1.00005, 0, 0, 1.00005, 0, 0}},
      {"after the reference age", kPartTime, kParameters, 50, 2.0, 1,
       {1, 0.35, 0, 1, 0, 1, 0, 0, 0}},
      {"in or out, in", kInOrOut, kParameters, 30, 0.6, 1, {1, 0.4, 0, 1, 0, 1, 0, 0, 0}},
      {"in or out, out", kInOrOut, kParameters, 30, 0.5, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"choice 1 of 4", kChoiceGrid, kParameters, 30, 1.0, 1,
       {0.25, 0.1, 0, 0.25, 0, 0, 0.5, 0, 0}},
      {"choice 3 of 4", kChoiceGrid, kParameters, 30, 3.0, 1,
       {0.75, 0.3, 0, 0.75, 0, 1.0 / 3, 2.0 / 3, 0, 0}},
      {"choice 4 of 4", kChoiceGrid, kParameters, 30, 4.0, 1,
       {1, 0.4, 0, 1, 0, 2.0 / 3, 1.0 / 3, 0, 0}},
      {"proportional", kProportional, kParameters, 30, 0.6, 1,
       {0.6, 0.24, 0, 0.6, 0, 0.6, 0, 0, 0}},
      {"wage equation part time", kPartTime, kWageEquation, 30, 1.0, 1,
       {0.5, 0.2, 0, 0.8, 0, 0, 1, 0, 0}},
      {"two adults not modelled apart", kPartTime, kParameters, 30, 2.0, 2,
       {1, 0.4, 0, 1, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    TestJob t;
    hours_job(t, c.regime, c.source, false);
    EmploymentHoursAndShares out;
    out.hours2 = out.part_time2 = 9.0;  // every output is written
    // The second code is 0.7 on purpose: it must not influence a unit treated as a single adult.
    compute_employment_hours_and_shares(t.job, c.age, 50, c.code, 0.7, c.adults, out);
    expect_outputs(out, c.want, c.name);
  }
}

TEST(EmploymentHours, Couple) {
  // C = 0.8: H1 = 0.48, H2 = 0.32, PT = 0.24.
  const struct {
    const char* name;
    Regime regime;
    Source source;
    double r, s;
    Expected want;
  } cases[] = {
      {"adult 2 the main earner", kPartTime, kParameters, 1.0, 2.0,
       {0.9, 0.24, 0.48, 0.5, 0.3, 0, 1, 1, 0}},
      {"in or out: adult 2 takes H2", kInOrOut, kParameters, 0.0, 1.0,
       {0.4, 0, 0.32, 0, 0.3, 0, 0, 1, 0}},
      {"proportional, larger code main", kProportional, kParameters, 0.5, 1.0,
       {0.8, 0.16, 0.48, 0.35, 0.3, 0.5, 0, 1, 0}},
      {"equal codes: adult 1 main", kPartTime, kWageEquation2, 1.5, 1.5,
       {0.8, 0.36, 0.28, 0.55, 0.35, 0.5, 0.5, 0.5, 0.5}},
      {"wage equation, both full time", kPartTime, kWageEquation, 2.0, 2.0,
       {1, 0.2, 0.2, 1, 1, 1, 0, 1, 0}},
      {"choice grid", kChoiceGrid, kParameters, 2.0, 4.0,
       {0.8, 0.16, 0.48, 0.35, 0.3, 0.0, 1.0, 2.0 / 3, 1.0 / 3}},
  };
  // Equal codes of 1.5 trace as hours 0.5 * 0.48 + 0.5 * 0.24 = 0.36 and 0.5 * 0.32 + 0.5 * 0.24 =
  // 0.28, hence a ratio of 0.64 / 0.8 = 0.8. The shares are 0.5 * 0.6 + 0.5 * 0.5 = 0.55 and 0.5 *
  // 0.4 + 0.5 * 0.3 = 0.35.
  for (const auto& c : cases) {
    TestJob t;
    hours_job(t, c.regime, c.source, true);
    EmploymentHoursAndShares out;
    compute_employment_hours_and_shares(t.job, 30, 50, c.r, c.s, 2.0, out);
    expect_outputs(out, c.want, c.name);
  }
}

TEST(EmploymentHours, AgeOutsideTheScheduleStops) {
  TestJob t;
    hours_job(t, kPartTime, kParameters, false);
  EmploymentHoursAndShares out;
  // Age 150 would need position 150 - 20 + 1 = 131 of a schedule that ends at 81.
  EXPECT_THROW(compute_employment_hours_and_shares(t.job, 150, 50, 1.0, 0, 1, out), FatalStop);
}

}  // namespace
