#include "parameters/profile_projection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "parameters/employee_wage_profiles.h"
#include "parameters/profile_test_support.h"
#include "parameters/self_employment_profiles.h"
#include "testing/test_job.h"

namespace {

const ProfileFrame kFrame{30, 33, 2000, 2005};

// One wage-profile table of the employee-wage layout: year y in column y - 1998.
TestBlock wage_block(int tables) {
  TestBlock b("EMPLOYEE WAGE PARAMETERS.xls", 30, 33, 1998, 12, tables, tables, 0);
  for (int k = 1; k <= tables; ++k) b.bounds(k, 30, 33, 2001, 2003);
  return b;
}

TEST(ProfileProjection, YearsOutsideTheTableContinueItsStraightLines) {
  TestBlock b = wage_block(1);
  b.bounds(1, 30, 33, 2002, 2003);
  for (int age = 30; age <= 33; ++age) {
    b.at(age, 2002 - 1998, 1) = 10.0;
    b.at(age, 2003 - 1998, 1) = 12.0;
  }
  Array2<double> p(4, kFrame.year_count());
  ImputationStatus status;
  fill_projected_profile(b.view(), 1, kFrame, kEmployeeWages, status, p, nullptr);
  const std::vector<double> expected = {6, 8, 10, 12, 14, 16};  // 2000 .. 2005
  for (int j = 1; j <= 6; ++j) EXPECT_DOUBLE_EQ(p(1, j), expected[j - 1]) << 1999 + j;
  EXPECT_EQ(status(kEmployeeWages), 0);
}

TEST(ProfileProjection, TableEndingBeforeTheSecondSeriesYearProjectsFromItsOwnYears) {
  TestBlock b = wage_block(1);
  b.bounds(1, 30, 33, 1998, 1999);
  for (int age = 30; age <= 33; ++age) {
    b.at(age, 0, 1) = 1.0;
    b.at(age, 1, 1) = 2.0;
  }
  Array2<double> p(4, kFrame.year_count());
  ImputationStatus status;
  fill_projected_profile(b.view(), 1, kFrame, kEmployeeWages, status, p, nullptr);
  EXPECT_DOUBLE_EQ(p(1, 1), 3.0);
  EXPECT_DOUBLE_EQ(p(1, 6), 8.0);

  b.bounds(1, 30, 33, 2001, 2001);
  const auto lines = stop_lines(
      [&] { fill_projected_profile(b.view(), 1, kFrame, kEmployeeWages, status, p, nullptr); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "EMPLOYEE WAGE PARAMETERS.xls table 1 covers the single year 2001");
}

// Twelve employee and twelve public-employee tables holding 1.0 everywhere.
struct WageWorkbooks {
  TestBlock employee = wage_block(12);
  TestBlock public_sector{"PUBLIC EMPLOYEE PARAMETERS.xls", 30, 33, 1998, 12, 18, 18, 0};
  WageWorkbooks() {
    for (TestBlock* b : {&employee, &public_sector}) {
      b->values.fill(1.0);
      for (int k = 1; k <= 12; ++k) b->bounds(k, 30, 33, 2001, 2003);
    }
  }
  std::vector<std::string> derive() {
    std::array<Array2<double>, 12> e, p;
    for (auto* family : {&e, &p})
      for (auto& t : *family) t.resize(4, kFrame.year_count());
    ImputationStatus status;
    return stop_lines([&] {
      derive_employee_wage_profiles(employee.view(), public_sector.view(), kFrame, status, e, p);
    });
  }
};

TEST(EmployeeWageProfiles, VarianceStopsNameTheGroupAndWhetherTheYearWasProjected) {
  struct Case {
    bool public_sector;
    int table, age, year;
    double value, next_year_value;
    std::vector<std::string> lines;
  } cases[] = {
      {false, 2, 31, 2002, 1e-7, 1.0, {}},
      {false,
       2,
       31,
       2002,
       0.0,
       1.0,
       {"variance of single employees below strictly positive number",
        "please revise model parameters and restart"}},
      {false,
       4,
       30,
       2001,
       0.5,
       1.0,  // backward projection: 0.5 + (0.5 - 1) = 0 in 2000
       {"variance of single non-graduate employees projected below strictly ",
        "positive number please revise model parameters and restart"}},
      {true,
       12,
       33,
       2003,
       std::nan(""),
       1.0,
       {"variance of couple public-sector graduate employees below strictly ",
        "positive number please revise model parameters and restart"}},
      {true,
       8,
       32,
       2003,
       0.2,
       0.0,  // forward: 2 x 0.2 - 1 below zero in 2004
       {"variance of couple public-sector employees projected below strictly ",
        "positive number please revise model parameters and restart"}},
  };
  for (const Case& c : cases) {
    WageWorkbooks w;
    TestBlock& b = c.public_sector ? w.public_sector : w.employee;
    b.at(c.age, c.year - 1998, c.table) = c.value;
    if (c.year == 2001) b.at(c.age, c.year + 1 - 1998, c.table) = c.next_year_value;
    EXPECT_EQ(w.derive(), c.lines) << c.table << " " << c.value;
  }
}

TEST(DriftFactorProfile, LaterYearsFollowTheCohortEarlierYearsTakeTheLeadingValue) {
  // Wage-factor layout: column c - Y0 the earlier-years value, c - Y0 + 1 the
  // drift, year y in y - Y0 + 2.
  TestBlock b("SELF EMPLOYMENT PARAMETERS.xls", 30, 33, 2001, 8, 1, 1, 0);
  b.bounds(1, 30, 33, 2001, 2003);
  for (int age = 30; age <= 33; ++age) {
    b.at(age, 0, 1) = 0.5;   // before 2001
    b.at(age, 1, 1) = 0.02;  // drift of this age
    for (int y = 2001; y <= 2003; ++y) b.at(age, y - 2001 + 2, 1) = 1.0;
  }
  Array2<double> p(4, kFrame.year_count());
  ImputationStatus status;
  fill_drift_factor_profile(b.view(), 1, kFrame, kSelfEmploymentWageFactors, status, p);
  EXPECT_DOUBLE_EQ(p(1, 1), 0.5);   // age 30 in 2000
  EXPECT_DOUBLE_EQ(p(1, 6), 1.0);   // age 30 carries 2003 on
  EXPECT_DOUBLE_EQ(p(2, 5), 1.02);  // age 31 in 2004: age 30 in 2003 plus 0.02
  EXPECT_DOUBLE_EQ(p(3, 6), 1.04);  // age 32 in 2005
  EXPECT_EQ(status(kSelfEmploymentWageFactors), 0);

  b.bounds(1, 30, 33, 1995, 1999);
  const auto lines =
      stop_lines([&] { fill_drift_factor_profile(b.view(), 1, kFrame, 4, status, p); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "SELF EMPLOYMENT PARAMETERS.xls table 1 ends in year 1999, before the first series "
            "year 2000");
}

TEST(SelfEmploymentProfiles, ByAgeParametersZeroBelowCopiedWithinRepeatedAbove) {
  TestJob t;
  t.options().ModelOptions(7) = 36;
  TestBlock b("SELF EMPLOYMENT PARAMETERS.xls", 30, 33, 2001, 8, 7, 7, 0);
  b.values.fill(1.0);
  for (int k = 1; k <= 7; ++k) b.bounds(k, 30, 33, 2001, 2003);
  b.bounds(1, 31, 32, 2001, 2003);
  b.at(31, 0, 1) = 3.0, b.at(31, 1, 1) = 4.0, b.at(32, 0, 1) = 5.0, b.at(32, 1, 1) = 6.0;
  b.bounds(6, 31, 33, 2001, 2003);  // couples' level: start fill, flag 6 to 1
  Array2<double> parameters(7, 2);
  std::array<Array2<double>, 14> factors;
  std::array<Array2<double>, 4> wages;
  for (auto& f : factors) f.resize(7, kFrame.year_count());
  for (auto& w : wages) w.resize(7, kFrame.year_count());
  ImputationStatus status;
  derive_self_employment_profiles(b.view(), kFrame, t.options().ModelOptions, status,
                                  {&parameters, &factors, &wages});
  const std::vector<double> first = {0, 3, 5, 5, 5, 5, 5}, second = {0, 4, 6, 6, 6, 6, 6};
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(parameters(i, 1), first[i - 1]);
    EXPECT_EQ(parameters(i, 2), second[i - 1]);
  }
  EXPECT_EQ(status(kSelfEmploymentCoupleWages), 1);
  EXPECT_EQ(status(kSelfEmploymentSingleWages), 0);
}

}  // namespace
