#include "parameters/public_employee_and_health_profiles.h"

#include <gtest/gtest.h>

#include "parameters/profile_test_support.h"
#include "testing/test_job.h"

namespace {

const ProfileFrame kFrame{30, 32, 2000, 2003};

struct LastWorkbooks {
  TestBlock public_sector{"PUBLIC EMPLOYEE PARAMETERS.xls", 30, 32, 2000, 7, 18, 18, 0};
  TestBlock non_graduate{"NONGRADUATE PARAMETERS.xls", 30, 32, 2000, 4, 8, 10, 2};
  TestBlock health{"HEALTH PARAMETERS.xls", 30, 32, 2000, 4, 8, 11, 3};
  Array2<double> table2{3, 12}, table3{3, 12};
  std::array<Array2<double>, 14> factors;
  LabourMarketRates rates;
  Array3<double> ng_wages, health_wages;
  ImputationStatus status;
  TestJob t;

  LastWorkbooks(int categories, int health_states) {
    for (int k = 1; k <= 8; ++k) {
      non_graduate.bounds(k, 30, 32, 2000, 2003);
      health.bounds(k, 30, 32, 2000, 2003);
      // Workbook table n holds 100 n + age + year / 10000 in every cell.
      for (int age = 30; age <= 32; ++age)
        for (int n = 0; n < 4; ++n) {
          non_graduate.at(age, n, k) = 100 * (k + 2) + age + (2000 + n) / 10000.0;
          health.at(age, n, k) = 100 * (k + 3) + age + (2000 + n) / 10000.0;
        }
    }
    non_graduate.r(2) = 30, non_graduate.s(2) = 32;
    health.r(3) = 30, health.s(3) = 32;
    for (int row = 1; row <= 3; ++row)
      for (int col = 1; col <= 12; ++col) table2(row, col) = table3(row, col) = col + 0.1 * row;
    for (int k = 13; k <= 18; ++k) public_sector.bounds(k, 30, 32, 2000, 2003);
    for (auto& f : factors) f.resize(4, 4);
    size_rates(rates, 4, 4, categories, health_states);
    ng_wages.resize(4, categories, 2);
    health_wages.resize(4, health_states, 2);
  }
  LastProfileInputs inputs(int health_states) const {
    return {public_sector.view(),
            non_graduate.view(),
            {"NONGRADUATE PARAMETERS.xls table 2", &table2, 30},
            health.view(),
            {"HEALTH PARAMETERS.xls table 3", &table3, 30},
            health_states};
  }
  LastProfileOutputs outputs() { return {&factors, &rates, &ng_wages, &health_wages}; }
};

TEST(NonGraduateProfiles, SlotsOneAndThreeBecomeCategoriesOneAndTwo) {
  LastWorkbooks w(2, 0);
  OptionRecord& e = w.t.options().EducationOptions;
  e(10) = 1, e(11) = 1, e(12) = 0, e(13) = 1, e(14) = 0;
  derive_non_graduate_profiles(w.inputs(0), kFrame, w.t.options(), w.status, w.outputs());
  struct Case {
    int category, table_a, table_b, wage_column1, wage_column2;
  } cases[] = {{1, 3, 7, 5, 9}, {2, 5, 9, 7, 11}};
  for (const Case& c : cases) {
    const double year_mean = 0.5 * (100 * c.table_a + 100 * c.table_b + 2 * 31) + 2001 / 10000.0;
    EXPECT_NEAR(w.rates.NonGraduateUnemploymentRates(2, 2, c.category), year_mean,
                1e-9);  // age 31, 2001
    EXPECT_NEAR(w.rates.NonGraduateAgeUnemploymentRates(2, c.category),
                0.5 * (100 * c.table_a + 100 * c.table_b + 2 * 31) + 2001.5 / 10000.0, 1e-9);
    EXPECT_DOUBLE_EQ(w.ng_wages(1, c.category, 1), c.wage_column1 + 0.1);
    EXPECT_DOUBLE_EQ(w.ng_wages(3, c.category, 2), c.wage_column2 + 0.3);
  }
  EXPECT_EQ(w.status(kNonGraduateUnemploymentRates), 0);

  // Switches whose count is not the tables' category count are refused.
  e(12) = 0.7;
  const auto lines = stop_lines([&] {
    derive_non_graduate_profiles(w.inputs(0), kFrame, w.t.options(), w.status, w.outputs());
  });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "elements 11 to 14 of EducationOptions switch on 3 non-graduate categories, but their "
            "rounded sum gives 2");
}

TEST(NonGraduateProfiles, CutAtASimulatedYearBeforeTheTableUsesTheAgeOnlyRateEverywhere) {
  LastWorkbooks w(1, 0);
  OptionRecord& e = w.t.options().EducationOptions;
  e(10) = 1, e(12) = 1, e(17) = 1;
  w.t.options().SimulationFrameOptions(3) = 1999;
  derive_non_graduate_profiles(w.inputs(0), kFrame, w.t.options(), w.status, w.outputs());
  for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(w.rates.NonGraduateUnemploymentRates(2, j, 1), 2.2);
}

TEST(HealthStateProfiles, StatesReadTheirTablePairsAndMoreThanFourAreRefused) {
  LastWorkbooks w(1, 2);
  w.t.options().EmploymentOptions(4) = 1;
  derive_health_state_profiles(w.inputs(2), kFrame, w.t.options(), w.status, w.outputs());
  // State 2: health tables 5 and 7; wage values from columns 4 and 6.
  EXPECT_NEAR(w.rates.HealthStateUnemploymentRates(1, 1, 2), 0.5 * (500 + 700 + 60) + 0.2, 1e-9);
  EXPECT_DOUBLE_EQ(w.health_wages(1, 2, 1), 4.1);
  EXPECT_DOUBLE_EQ(w.health_wages(1, 2, 2), 6.1);
  EXPECT_EQ(w.rates.SecondHealthStateUnemploymentRates.storage(),
            w.rates.HealthStateUnemploymentRates.storage());

  LastWorkbooks five(1, 5);
  const auto lines = stop_lines([&] {
    derive_health_state_profiles(five.inputs(5), kFrame, five.t.options(), five.status,
                                 five.outputs());
  });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "HEALTH PARAMETERS.xls: 5 health states need unemployment tables 4 to 13, the workbook "
            "holds tables 4 to 11");
}

TEST(PublicEmployeeWageFactors, TablesGoToTheirFamilyMembers) {
  LastWorkbooks w(1, 0);
  for (int k = 13; k <= 18; ++k)
    for (int age = 30; age <= 32; ++age)
      for (int n = 2; n <= 5; ++n) w.public_sector.at(age, n, k) = k;
  derive_public_employee_wage_factors(w.inputs(0), kFrame, w.status, w.outputs());
  const int member_of_table[] = {7, 9, 11, 8, 10, 12};
  for (int k = 13; k <= 18; ++k) EXPECT_DOUBLE_EQ(w.factors[member_of_table[k - 13] - 1](2, 3), k);
  EXPECT_EQ(w.status(kPublicEmployeeWageFactors), 0);
}

}  // namespace
