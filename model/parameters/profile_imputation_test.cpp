/*
 * Checks the two fills, the warning report and the two stops on a frame of seven ages and four
 * years. Cell values encode their own age and column, so a filled cell shows which row it was
 * copied from. The fill tests compare the profile after the call with its covered rows, which the
 * fills leave unchanged.
 */
#include "parameters/profile_imputation.h"

#include <gtest/gtest.h>

#include <sstream>

#include "parameters/profile_test_support.h"
#include "testing/test_job.h"

namespace {

// Ages 20 to 26 of the working lifetime, years 2000 to 2003.
const ProfileFrame kFrame{20, 26, 2000, 2003};

Array2<double> profile_with_rows(int first_age, int last_age) {
  // Two rows more than the seven ages, so that a fill running past the last age shows up as a
  // changed cell.
  Array2<double> p(kFrame.row(kFrame.A1) + 2, kFrame.year_count());
  for (int age = first_age; age <= last_age; ++age)
    for (int j = 1; j <= kFrame.year_count(); ++j) p(kFrame.row(age), j) = 100.0 * age + j;
  return p;
}

TEST(ProfileImputation, LevelFillRepeatsTheNearestCoveredRowAndRecordsTheLastSide) {
  struct Case {
    int start, end;
    int flag;
  } cases[] = {{20, 26, 0}, {23, 26, 1}, {20, 24, 2}, {22, 25, 2}};
  // The last case is filled at both ends and expects 2, because the end fill runs after the start
  // fill and overwrites its flag.
  for (const Case& c : cases) {
    Array2<double> p = profile_with_rows(c.start, c.end);
    Vec1<double> companion(p.extent(1));
    for (int age = c.start; age <= c.end; ++age) companion(kFrame.row(age)) = age;
    ImputationStatus status;
    level_fill(kFrame, {c.start, c.end}, kEmployeeWages, status,
               {age_year_rows(p), age_rows(companion)});
    EXPECT_EQ(status(kEmployeeWages), c.flag) << c.start << "-" << c.end;
    for (int age = kFrame.A0; age <= kFrame.A1; ++age) {
      // Clamping gives the nearest covered age: for 22 to 25, age 20 maps to 22 and age 26 to 25.
      const int source = std::clamp(age, c.start, c.end);
      EXPECT_EQ(companion(kFrame.row(age)), source);
      for (int j = 1; j <= kFrame.year_count(); ++j)
        EXPECT_EQ(p(kFrame.row(age), j), 100.0 * source + j);
    }
    // The row above the working lifetime is never written.
    EXPECT_EQ(p(kFrame.row(kFrame.A1) + 1, 1), 0.0);
  }
}

// The flag follows the order of the calls, not a precedence of end over start: the second table
// lacks only ages 20 and 21, so its start fill replaces the 2 left by the first.
TEST(ProfileImputation, LaterStartFillOfTheSameKindSetsTheFlagBackToStart) {
  ImputationStatus status;
  Array2<double> first = profile_with_rows(20, 24), second = profile_with_rows(22, 26);
  level_fill(kFrame, {20, 24}, kHealthWages, status, {age_year_rows(first)});
  EXPECT_EQ(status(kHealthWages), 2);
  level_fill(kFrame, {22, 26}, kHealthWages, status, {age_year_rows(second)});
  EXPECT_EQ(status(kHealthWages), 1);
}

TEST(ProfileImputation, CohortDriftFollowsTheDiagonalAndRepeatsTheEdgeYear) {
  Array2<double> p = profile_with_rows(22, 24);
  ImputationStatus status;
  // The two drifts differ, so using one on the wrong side would change the results.
  const double V = 0.5, Vend = 0.25;
  cohort_drift_fill(kFrame, {22, 24}, V, Vend, kFinancialWageFactors, status, p);
  EXPECT_EQ(status(kFinancialWageFactors), 2);
  const int L = kFrame.year_count();
  for (int age = 20; age <= 21; ++age) {
    const int back = 22 - age;
    for (int j = 1; j <= L; ++j) {
      // The diagonal formula holds only while the source year lies in the frame. For age 20 in
      // column 3 the source would be column 5 of 4; that path passes through the repeated edge
      // year and loses one drift, as checked separately below.
      const int source_j = j + back;
      if (source_j <= L) {
        EXPECT_DOUBLE_EQ(p(kFrame.row(age), j), p(kFrame.row(22), source_j) - back * V);
      }
    }
    EXPECT_DOUBLE_EQ(p(kFrame.row(age), L), p(kFrame.row(22), L));
  }
  // Age 21 in year 2002 comes from age 22 in 2003 (the edge), less one drift.
  EXPECT_DOUBLE_EQ(p(kFrame.row(21), 3), p(kFrame.row(22), 4) - V);
  // Age 20, year 2002: from age 21 in 2003, which repeats age 22 in 2003.
  EXPECT_DOUBLE_EQ(p(kFrame.row(20), 3), p(kFrame.row(22), 4) - V);
  // End side: one drift per year of age along the cohort, the first year repeated.
  EXPECT_DOUBLE_EQ(p(kFrame.row(25), 2), p(kFrame.row(24), 1) + Vend);
  // Age 26 in column 3 comes from age 25 in column 2 and age 24 in column 1, so 2401 gains two
  // drifts and becomes 2401.5.
  EXPECT_DOUBLE_EQ(p(kFrame.row(26), 3), p(kFrame.row(24), 1) + 2 * Vend);
  // The first column has no earlier year, so it is handed up from age to age and stays at 2401
  // with no drift.
  EXPECT_DOUBLE_EQ(p(kFrame.row(26), 1), p(kFrame.row(24), 1));
}

TEST(ProfileImputation, ReportWritesTheKindsInOrderWithTheirCodes) {
  TestJob t;
  ImputationStatus status;
  status(kFinancialUnemploymentRates) = 2;  // filled at both ends: only the end pair
  status(kSelfEmploymentCoupleWages) = 1;
  status(kHealthWages) = 2;
  report_imputation_warnings(status, t.job.console(), t.job.warnings);
  EXPECT_EQ(t.out.str(),
            "WARNING: unemployment rates reported by FINANCIAL PARAMETERS.xls\n"
            "imputed for end of working lifetime\n"
            "WARNING: wage parameters reported by SELF EMPLOYMENT PARAMETERS.xls\n"
            "imputed for start of working lifetime\n"
            "WARNING: wage parameters reported by HEALTH PARAMETERS.xls\n"
            "imputed for end of working lifetime\n");
  // Kinds 1, 6 and 13 give 160 + 2 + 1, 160 + 12 and 160 + 26 + 1.
  const std::vector<int> codes(t.job.warnings.codes().begin(), t.job.warnings.codes().end());
  EXPECT_EQ(codes, (std::vector<int>{163, 172, 187}));

  // A status with no fill recorded must leave both the console and the warning log untouched.
  TestJob quiet;
  report_imputation_warnings(ImputationStatus{}, quiet.job.console(), quiet.job.warnings);
  EXPECT_EQ(quiet.out.str(), "");
  EXPECT_EQ(quiet.job.warnings.warning_count(), 0);
}

TEST(ProfileImputation, RefusesAWorkingLifetimeBeyondTheModelAndATableOutsideIt) {
  TestJob t;
  t.options().ModelOptions(5) = 70;
  t.options().ModelOptions(6) = 20;
  t.options().ModelOptions(7) = 65;
  const auto lines =
      stop_lines([&] { working_lifetime_frame(t.options().ModelOptions, 2000, 2010); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "last age of the working lifetime (element 5 of ModelOptions, 70) lies outside the "
            "ages of the "
            "model (elements 6 and 7, 20 to 65)");
  // Raising the model's last age to 90 makes the same working lifetime of 20 to 70 acceptable.
  t.options().ModelOptions(7) = 90;
  EXPECT_EQ(working_lifetime_frame(t.options().ModelOptions, 2000, 2010).A1, 70);

  // The clipped range would start at 30 and end at 26, which is empty, so the table is refused by
  // name.
  const auto outside =
      stop_lines([&] { covered_ages(kFrame, 30, 40, "EMPLOYEE WAGE PARAMETERS.xls table 3"); });
  ASSERT_FALSE(outside.empty());
  EXPECT_EQ(outside[0],
            "EMPLOYEE WAGE PARAMETERS.xls table 3 covers ages 30 to 40, none of the working "
            "lifetime 20 to 26");
}

}  // namespace
