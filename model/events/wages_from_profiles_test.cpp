#include "events/wages_from_profiles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "events/labour_events_testing.h"

namespace {

// Age 25 in 2005: profiles are read at age index 7 and year index 7 (the next
// age and year), the continuation term at (6, 6).
struct WageFixture : LabourFixture {
  WageFixture() {
    o().SinglesParameters(1) = 0.8;
    o().SinglesParameters(2) = 0.2;
    o().SinglesParameters(3) = 0.3;
    o().CouplesParameters(1) = 0.7;
    o().CouplesParameters(2) = 0.25;
    o().CouplesParameters(3) = 0.35;
    o().CouplesParameters(6) = 1.25;
    o().SelfEmploymentOptions(18) = 0.4;
    o().SelfEmploymentOptions(19) = 0.45;
    o().schedules.column1(6) = 0.05;
    o().schedules.column2(6) = 0.07;
    DerivedParameters& d = derived();
    for (int k = 1; k <= 14; ++k) {
      d.WageFactorProfiles(k)(7, 7) = 0.1 * k;
      d.WageFactorProfiles(k)(6, 6) = 0.01 * k;
    }
    for (int k = 1; k <= 12; ++k) {
      d.EmployeeWageProfiles(k)(7, 7) = k % 2 ? 1.0 + 0.1 * k : 0.01 * k;
      d.PublicEmployeeWageProfiles(k)(7, 7) = k % 2 ? 2.0 + 0.1 * k : 0.02 * k;
    }
    for (int k = 1; k <= 4; ++k)
      d.SelfEmployedWageProfiles(k)(7, 7) = k % 2 ? 3.0 + 0.1 * k : 0.03 * k;
    for (int k = 1; k <= 8; ++k) {
      d.YearWageFactors(k)(7, 1) = 0.5 + 0.1 * k;
      d.YearWageFactors(k)(7, 2) = 0.04 * k;
    }
  }
  WageProfileCase base() const {
    WageProfileCase c;
    c.age = 25;
    c.calendar_year = 2005;
    c.humcap = 2.0;
    c.employment = 1.0;
    c.draw = 0.5;
    return c;
  }
};

TEST(WagesFromProfiles, EntryWageOfAStudentLeaving) {
  const struct {
    double student;
    int stage_ends;
    double adults_next;
    int member;
  } cases[] = {
      {1.0, 1, 1.0, 1}, {1.0, 1, 2.0, 2}, {2.0, 1, 1.0, 3}, {2.0, 0, 2.0, 8}, {1.0, 0, 1.49, 5},
  };
  for (const auto& c : cases) {
    WageFixture f;
    f.o().AnalysisOptions(24) = 0.5;
    WageProfileCase w = f.base();
    w.student = c.student;
    w.stage_ends_now = c.stage_ends;
    w.adults_next = c.adults_next;
    w.self_employed = 1.0;  // the sector flags do not matter to a leaver
    w.public_sector_next = 1.0;
    const double mean = 0.5 + 0.1 * c.member, variance = 0.04 * c.member;
    EXPECT_NEAR(compute_wage_from_profiles(f.job(), w),
                std::exp(mean) * std::exp(std::sqrt(variance) * 0.5 * 0.5), 1e-12)
        << c.member;
  }
}

TEST(WagesFromProfiles, AutoregressiveContinuationOfAPrivateEmployee) {
  WageFixture f;
  WageProfileCase w = f.base();
  w.student = 0.4;  // not a student: the sector tests decide
  // Single, class all: rho 0.8, f = WageFactorProfiles 1, sigma = element 3.
  const double z = 0.8 * std::log(2.0) + 0.1 - 0.8 * 0.01 + 0.05 * 1.0;
  EXPECT_NEAR(compute_wage_from_profiles(f.job(), w), std::exp(z) * std::exp(0.3 * 0.5), 1e-12);

  w.humcap = 0.0;  // the logarithm takes 1e-6
  const double z0 = 0.8 * std::log(1e-6) + 0.1 - 0.8 * 0.01 + 0.05;
  EXPECT_NEAR(compute_wage_from_profiles(f.job(), w), std::exp(z0) * std::exp(0.15), 1e-15);
}

TEST(WagesFromProfiles, SelfEmployedCoupleBecomingSingleIsDividedByTheCoupleFactor) {
  WageFixture f;
  f.o().ModelOptions(18) = 1;
  f.o().AnalysisOptions(24) = 1;  // no effect on the continuation
  WageProfileCase w = f.base();
  w.self_employed = w.self_employed_next = 1.0;
  w.adults = 2.0;
  w.adults_next = 1.0;
  const double z = 0.7 * std::log(2.0) + 1.4 - 0.7 * 0.14 + 0.07;
  EXPECT_NEAR(compute_wage_from_profiles(f.job(), w), std::exp(z) / 1.25 * std::exp(0.45 * 0.5),
              1e-12);

  // Adults not explicit: the couple is a single and no factor applies.
  f.o().ModelOptions(18) = 0.05;
  const double zs = 0.8 * std::log(2.0) + 1.3 - 0.8 * 0.13 + 0.05;
  EXPECT_NEAR(compute_wage_from_profiles(f.job(), w), std::exp(zs) * std::exp(0.4 * 0.5), 1e-12);
}

TEST(WagesFromProfiles, FreshDrawFromTheNextSector) {
  const struct {
    double edu_model, level, graduates;
    double semp_next, pubsec_next, adults_next;
    double mean, variance;
  } cases[] = {
      // Private to public, education modelled, top level without graduates:
      // public non-graduate singles (pair 3: members 5 and 6).
      {1, 3, 0, 0, 1, 1, 2.5, 0.12},
      // With graduates distinguished the same level is a graduate (pair 2).
      {1, 3, 1, 0, 1, 1, 2.3, 0.08},
      // Both flags set next: the self-employed couple pair.
      {0, 1, 0, 1, 1, 2, 3.3, 0.12},
      // Leaving self-employment for private employment, couple, class all.
      {0, 1, 0, 0, 0, 2, 1.7, 0.08},
  };
  for (const auto& c : cases) {
    WageFixture f;
    f.o().ModelOptions(18) = 1;
    f.o().ModelOptions(62) = c.edu_model;
    f.o().EducationOptions(1) = 3;
    f.o().EducationOptions(2) = c.graduates;
    f.o().AnalysisOptions(24) = 0.25;
    WageProfileCase w = f.base();
    w.education_level = static_cast<int>(c.level);
    w.self_employed = c.semp_next > 0.5 ? 0.0 : 1.0;
    w.self_employed_next = c.semp_next;
    w.public_sector_next = c.pubsec_next;
    w.adults_next = c.adults_next;
    EXPECT_NEAR(compute_wage_from_profiles(f.job(), w),
                std::exp(c.mean) * std::exp(std::sqrt(c.variance) * 0.75 * 0.5), 1e-12)
        << c.mean;
  }
}

TEST(WagesFromProfiles, DeterministicFreshDrawWithFullDispersionCut) {
  WageFixture f;
  f.o().AnalysisOptions(24) = 1;
  WageProfileCase w = f.base();
  w.public_sector_next = 1.0;
  EXPECT_DOUBLE_EQ(compute_wage_from_profiles(f.job(), w), std::exp(2.1));
}

TEST(WagesFromProfiles, AgeBeyondTheProfilesStopsNamingTheTable) {
  WageFixture f;
  WageProfileCase w = f.base();
  w.age = 30;  // the next age index 12 lies outside the 11 ages
  const auto lines = fatal_lines([&] { compute_wage_from_profiles(f.job(), w); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "WageFactorProfiles: no element (12, 7)");
}

}  // namespace
