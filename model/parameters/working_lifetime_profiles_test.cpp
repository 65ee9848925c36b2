/*
 * Runs the whole profile phase on small in-memory workbooks and checks the filled arrays, the
 * imputation flags and the printed warnings. The fixture gives its tables full coverage of the
 * working lifetime. One test derives from it unchanged; the other first shortens some tables, then
 * derives and passes the status to the report.
 */
#include "parameters/working_lifetime_profiles.h"

#include <gtest/gtest.h>

#include "parameters/profile_test_support.h"
#include "testing/test_job.h"

namespace {

// Ages 30 to 33 of a model ending at 34, years 2000 to 2003; every workbook
// table holds 1.0 over ages 30 to 34 and years 2000 to 2003.
struct ProfileWorkbooks {
  // Five age rows for a frame of four ages: the extra row, age 34, shows what happens past the
  // working lifetime.
  static constexpr int kAges = 5, kYears = 4, kHealthStates = 2;
  const ProfileFrame frame{30, 33, 2000, 2003};
  // The last three numbers are the tables in the block, the tables in the workbook and the offset
  // between their numberings: 18 of 29 with offset 11 makes block table 1 workbook table 12.
  TestBlock financial{"FINANCIAL PARAMETERS.xls", 30, 34, 2000, 7, 18, 29, 11};
  TestBlock self_employment{"SELF EMPLOYMENT PARAMETERS.xls", 30, 34, 2000, 7, 7, 7, 0};
  TestBlock employee{"EMPLOYEE WAGE PARAMETERS.xls", 30, 34, 2000, 7, 12, 12, 0};
  TestBlock public_sector{"PUBLIC EMPLOYEE PARAMETERS.xls", 30, 34, 2000, 7, 18, 18, 0};
  TestBlock non_graduate{"NONGRADUATE PARAMETERS.xls", 30, 34, 2000, 4, 8, 10, 2};
  TestBlock health{"HEALTH PARAMETERS.xls", 30, 34, 2000, 4, 8, 11, 3};
  Array2<double> table2{kAges, 12}, table3{kAges, 12};

  LabourMarketRates rates;
  std::array<Array2<double>, 14> factors;
  std::array<Array2<double>, 2> residuals;
  std::array<Array2<double>, 4> age_year;
  std::array<int, 8> bounds{};
  Array2<double> self_parameters{kAges, 2};
  std::array<Array2<double>, 4> self_wages;
  std::array<Array2<double>, 12> employee_wages, public_wages;
  Array3<double> ng_wages{kAges, 1, 2}, health_wages{kAges, kHealthStates, 2};
  TestJob t;

  ProfileWorkbooks() {
    for (TestBlock* b :
         {&financial, &self_employment, &employee, &public_sector, &non_graduate, &health}) {
      b->values.fill(1.0);
      for (int k = 1; k <= b->values.extent(3); ++k) b->bounds(k, 30, 34, 2000, 2003);
    }
    self_employment.bounds(1, 30, 34, 2000, 2003);
    // Table 2 of the non-graduate workbook and table 3 of the health workbook are held outside the
    // blocks, in table2 and table3; both cover ages 30 to 34.
    non_graduate.r(2) = health.r(3) = 30;
    non_graduate.s(2) = health.s(3) = 34;
    table2.fill(1.0), table3.fill(1.0);
    // The derivation receives only pointers to the outputs, so they get their sizes here or in
    // their member initializers.
    size_rates(rates, kAges, kYears, 1, kHealthStates);
    for (auto& a : factors) a.resize(kAges, kYears);
    for (auto* family : {&employee_wages, &public_wages})
      for (auto& a : *family) a.resize(kAges, kYears);
    for (auto& a : residuals) a.resize(kAges, kYears);
    for (auto& a : age_year) a.resize(kAges, kYears);
    for (auto& a : self_wages) a.resize(kAges, kYears);
    JobOptions& o = t.options();
    // ModelOptions 7 is the last model age. ModelOptions 45 and EducationOptions 10 switch on the
    // health and non-graduate steps, which would otherwise be skipped.
    o.ModelOptions(7) = 34, o.ModelOptions(45) = 1;
    o.EducationOptions(10) = 1, o.EducationOptions(11) = 1;
  }

  // The views are made at each call, after a test has had the chance to change the bounds.
  ImputationStatus derive() {
    const WorkingLifetimeInputs in{financial.view(),
                                   self_employment.view(),
                                   employee.view(),
                                   {public_sector.view(),
                                    non_graduate.view(),
                                    {"NONGRADUATE PARAMETERS.xls table 2", &table2, 30},
                                    health.view(),
                                    {"HEALTH PARAMETERS.xls table 3", &table3, 30},
                                    kHealthStates}};
    ImputationStatus status;
    derive_working_lifetime_profiles(
        in, frame, t.options(), status,
        {&rates, &factors, &residuals, &age_year, &bounds, &self_parameters, &self_wages,
         &employee_wages, &public_wages, &ng_wages, &health_wages});
    return status;
  }
};

TEST(WorkingLifetimeProfiles, FullyCoveredWorkbooksFillEveryProfileWithoutAWarning) {
  ProfileWorkbooks w;
  const ImputationStatus status = w.derive();
  EXPECT_EQ(status.flags, (std::array<int, 13>{}));
  report_imputation_warnings(status, w.t.job.console(), w.t.job.warnings);
  EXPECT_EQ(w.t.out.str(), "");
  for (int i = 1; i <= 4; ++i)  // ages 30 to 33; age 34 is past the working lifetime
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(w.employee_wages[11](i, j), 1.0);
      EXPECT_EQ(w.public_wages[0](i, j), 1.0);
      EXPECT_EQ(w.factors[13](i, j), 1.0);
      EXPECT_EQ(w.rates.HealthStateUnemploymentRates(i, j, 2), 1.0);
    }
  // Row 5 is age 34, one past the frame's last age, and stays 0 although the table has a value of
  // 1 there.
  EXPECT_EQ(w.employee_wages[0](5, 1), 0.0);
  EXPECT_EQ(w.ng_wages(4, 1, 2), 1.0);
}

// The tables are shortened in the order of kinds 7, 9, 13 and 5, but the warnings come out as 5,
// 7, 9 and 13, so the expected text does not depend on the order of the edits.
TEST(WorkingLifetimeProfiles, ShortTablesAreCompletedAndReportedInKindOrder) {
  ProfileWorkbooks w;
  w.employee.bounds(3, 31, 34, 2000, 2003);         // start: kind 7
  w.public_sector.bounds(16, 30, 32, 2000, 2003);   // end: kind 9
  w.health.r(3) = 32;                               // start: kind 13
  // Ages 31 to 32 leave both 30 and 33 of the frame uncovered, yet only the message for the end is
  // expected.
  w.self_employment.bounds(4, 31, 32, 2000, 2003);  // both ends: kind 5 keeps the end
  const ImputationStatus status = w.derive();
  report_imputation_warnings(status, w.t.job.console(), w.t.job.warnings);
  EXPECT_EQ(w.t.out.str(),
            "WARNING: wage parameters reported by SELF EMPLOYMENT PARAMETERS.xls\n"
            "imputed for end of working lifetime\n"
            "WARNING: wage parameters reported by EMPLOYEE WAGE PARAMETERS.xls\n"
            "imputed for start of working lifetime\n"
            "WARNING: wage factors reported by PUBLIC EMPLOYEE PARAMETERS.xls\n"
            "imputed for end of working lifetime\n"
            "WARNING: wage parameters reported by HEALTH PARAMETERS.xls\n"
            "imputed for start of working lifetime\n");
  const std::vector<int> codes(w.t.job.warnings.codes().begin(), w.t.job.warnings.codes().end());
  // The codes are compared as an ordered list, so a missing, extra or misplaced warning fails.
  EXPECT_EQ(codes, (std::vector<int>{171, 174, 179, 186}));
}

}  // namespace
