// The time use and feasibility of employment combinations and training
// options, on their edge cases, and the minimum-wage test under both wage
// models.

#include "decisions/solution/employment_options.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/fatal_lines.h"
#include "testing/test_job.h"

namespace {

struct OptionsJob : TestJob {
  OptionsJob() {
    JobOptions& o = options();
    o.EmploymentOptions(1) = 1;  // employment chosen: not employed or full time
    o.EmploymentOptions(6) = 40;
    o.SinglesParameters(5) = 0.05;  // fixed time cost of work
    o.CouplesParameters(5) = 0.08;
    o.CouplesParameters(11) = 0.6;  // primary share of full-time hours
    o.CouplesParameters(12) = 0.7;
    o.HealthOptions(1) = 3;
    o.ModelOptions(18) = 1;  // couples choose the employment of both adults
    job.settings.labour_choice_count = 2;
    o.schedules.column16.resize(5);
    o.schedules.column17.resize(5);
    job.derived.first_series_year = 2000;
    job.derived.last_series_year = 2049;
    job.derived.FinancialYearTable.resize(50, 11);
    job.derived.FinancialYearTable.fill(1.0);
  }
  EmploymentCell cell(double adults, double wage_factor = 1.0) {
    return make_employment_cell(job, 40, 1, 66, adults, 1, false, false, 1, 1, false, wage_factor,
                                1);
  }
};

TEST(EmploymentOptions, SinglesAndCouplesHoursFactorsAndLeisure) {
  OptionsJob t;
  const double b = 0.4;
  const struct {
    double adults;
    int i;
    int e, f;
    double hours, factor1, factor2, work_cost;
  } cases[] = {
      {1.0, 1, 0, 0, 0.0, 0.0, 0.0, 0.0},
      {1.0, 2, 1, 0, b, 1.0, 0.0, 0.05},
      {2.0, 1, 0, 0, 0.0, 0.0, 0.0, 0.0},
      {2.0, 2, 1, 0, 0.6 * b, 0.7, 0.0, 0.04},
      {2.0, 4, 1, 1, b, 0.7, 0.3, 0.08},
  };
  for (const auto& k : cases) {
    EmploymentOption r;
    const double leisure = EMP_TRAINING_ID(t.job, t.cell(k.adults), k.i, 0, b, 10.0, r);
    SCOPED_TRACE(testing::Message() << k.adults << " adults, combination " << k.i);
    EXPECT_FALSE(r.infeasible);
    EXPECT_EQ(r.e, k.e);
    EXPECT_EQ(r.f, k.f);
    EXPECT_DOUBLE_EQ(r.hours, k.hours);
    EXPECT_DOUBLE_EQ(r.factor1, k.factor1);
    EXPECT_DOUBLE_EQ(r.factor2, k.factor2);
    EXPECT_DOUBLE_EQ(r.work_cost, k.work_cost);
    EXPECT_DOUBLE_EQ(leisure, 1.0 - k.hours - k.work_cost);
    EXPECT_EQ(r.leisure, leisure);
  }
}

TEST(EmploymentOptions, OnlyTheSecondAdultWorkingTakesThePrimaryHoursAndNeedsTraining) {
  OptionsJob t;
  const double b = 0.4;
  EmploymentOption r;
  // Adult 2 full time, adult 1 not employed: f > e without training.
  EMP_TRAINING_ID(t.job, t.cell(2.0), 3, 0, b, 10.0, r);
  EXPECT_TRUE(r.infeasible);
  // With involuntary unemployment of adult 1 it is allowed, at H1 hours.
  t.options().EmploymentOptions(3) = 1;
  EMP_TRAINING_ID(t.job, t.cell(2.0), 3, 0, b, 10.0, r);
  EXPECT_FALSE(r.infeasible);
  EXPECT_DOUBLE_EQ(r.hours, 0.6 * b);
  EXPECT_DOUBLE_EQ(r.factor2, 0.3);
  EXPECT_DOUBLE_EQ(r.work_cost, 0.04);
  // Or with training time above 0.01 of the time budget.
  t.options().EmploymentOptions(3) = 0;
  t.options().EducationOptions(23) = 10;  // kind 2 training: a tenth of the time
  t.options().EducationOptions(90) = 0.02;  // its cost for a couple
  EMP_TRAINING_ID(t.job, t.cell(2.0), 3, 1, b, 10.0, r);
  EXPECT_FALSE(r.infeasible);
  EXPECT_DOUBLE_EQ(r.training_share, 0.1);
  EXPECT_DOUBLE_EQ(r.training_cost, 0.02);
  EXPECT_DOUBLE_EQ(r.leisure, 1.0 - 0.6 * b - 0.02 - 0.04);
}

TEST(EmploymentOptions, ExogenousEmploymentWorksFullTimeWhateverTheCombination) {
  OptionsJob t;
  t.options().EmploymentOptions(1) = 0;
  t.job.settings.labour_choice_count = 1;
  EmploymentOption r;
  EMP_TRAINING_ID(t.job, t.cell(2.0), 1, 0, 0.4, 10.0, r);
  EXPECT_EQ(r.e, 1);
  EXPECT_EQ(r.f, 1);
  EXPECT_DOUBLE_EQ(r.hours, 2 * 0.6 * 0.4);  // both adults H1
  EXPECT_DOUBLE_EQ(r.factor1, 0.7);
  EXPECT_DOUBLE_EQ(r.factor2, 0.3);
}

// The minimum wage: under the profile model the hourly wage is the earnings
// state over the hours; under the estimated model (full-time hours 0) the
// state is a log wage and the hourly wage is tested directly, so working
// options stay feasible where the wage allows and the hours fractions no
// longer pass through 0 / 0.
TEST(EmploymentOptions, MinimumWageUnderBothWageModels) {
  OptionsJob t;
  JobOptions& o = t.options();
  o.EmploymentOptions(5) = 1;
  o.EmploymentOptions(36) = 1.0, o.EmploymentOptions(37) = 1.0;
  o.EmploymentOptions(38) = 100;
  o.EmploymentOptions(43) = 8.0;  // hourly floor 8 (column 1 of the year table is 1)
  const struct {
    bool estimated;
    bool fractions;
    double state;
    bool infeasible;
  } cases[] = {
      {false, false, 0.0, true},  // an earnings state of 0 is below any floor
      {false, false, 7.9, true},
      {false, false, 8.1, false},
      {true, false, std::log(7.9), true},
      {true, false, std::log(8.1), false},
      {true, true, std::log(7.9), true},
      {true, true, std::log(20.0), false},
  };
  for (const auto& k : cases) {
    o.WageEquationParameters(1) = k.estimated ? 1 : 0;
    o.WageEquationParameters(26) = 40;
    o.EmploymentOptions(22) = k.fractions ? 1 : 0;
    o.EmploymentOptions(23) = 3;
    t.job.settings.labour_choice_count = k.fractions ? 3 : 2;
    const double b = k.estimated ? 0.0 : 1.0;
    EmploymentOption r;
    // Full time, or the first of two hours fractions.
    EMP_TRAINING_ID(t.job, t.cell(1.0), 2, 0, b, k.state, r);
    EXPECT_EQ(r.infeasible, k.infeasible) << k.estimated << " " << k.fractions << " " << k.state;
    if (!k.fractions || !k.estimated) continue;
    EXPECT_TRUE(std::isfinite(r.leisure));
  }
}

TEST(EmploymentOptions, AHealthStateOutsideTheJobsStatesStops) {
  OptionsJob t;
  t.options().ModelOptions(45) = 1;
  for (int state : {0, 4}) {
    const std::vector<std::string> lines = fatal_lines([&] {
      make_employment_cell(t.job, 40, 1, 66, 1.0, 1, false, false, state, 1, false, 1.0, 1);
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("health state " + std::to_string(state) + " of adult 1"),
              std::string::npos)
        << lines[0];
  }
}

// The health rule of the options (no work above HealthOptions 12, at most
// option HealthOptions 14 + state where the caps are in use, HealthOptions
// 45) holds where health is a state of the age: above HealthOptions 7, or at
// every age with HealthOptions 3. At 40 with health a state only after 50,
// the cell's health 1 is no health at all and limits nothing. Caps that a job
// leaves unset (0) while it does not put them in use limit nothing either:
// the simulation reads them only so.
TEST(EmploymentOptions, TheHealthRuleHoldsAtTheAgesWithAHealthState) {
  const struct {
    const char* name;
    double modelled, all_ages, first_age, no_offer_above, highest_option, caps_in_use;
    bool infeasible;
  } cases[] = {
      {"health not modelled", 0, 0, 30, 0, 1, 1, false},
      {"a state after 30, no work above health 0", 1, 0, 30, 0, 1, 1, true},
      {"a state after 50, no work above health 0", 1, 0, 50, 0, 1, 1, false},
      {"a state at every age, no work above health 0", 1, 1, 50, 0, 1, 1, true},
      {"a state after 30, no option above 0 at health 1", 1, 0, 30, 3, 0, 1, true},
      {"a state after 50, no option above 0 at health 1", 1, 0, 50, 3, 0, 1, false},
      {"a state after 30, full time allowed", 1, 0, 30, 3, 1, 1, false},
      {"a state after 30, caps left at 0 and not in use", 1, 0, 30, 3, 0, 0, false},
      {"a state at every age, caps left at 0 and not in use", 1, 1, 50, 3, 0, 0, false},
      {"a state at every age, no work above health 0, caps not in use", 1, 1, 50, 0, 1, 0, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    OptionsJob t;
    JobOptions& o = t.options();
    o.ModelOptions(45) = k.modelled;
    o.HealthOptions(3) = k.all_ages, o.HealthOptions(7) = k.first_age;
    o.HealthOptions(12) = k.no_offer_above, o.HealthOptions(15) = k.highest_option;
    o.HealthOptions(45) = k.caps_in_use;
    EmploymentOption r;
    EMP_TRAINING_ID(t.job, t.cell(1.0), 2, 0, 0.4, 10.0, r);  // a single working full time
    EXPECT_EQ(r.infeasible, k.infeasible);
  }
}

}  // namespace
