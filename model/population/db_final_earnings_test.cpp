#include "population/db_final_earnings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/employment_hours.h"
#include "population/starting_population_test_job.h"

namespace {

// Routines that keep the unit as it is, with potential earnings that follow
// the normal draw when `follow_draw` is set, so that the draws show.
MonteCarloEventRoutines steady_routines(bool follow_draw) {
  MonteCarloEventRoutines r;
  r.composition = [](const Job&, std::int32_t, std::int32_t, double, std::int32_t, double adults,
                     const Vec1<double>& children, double, double& adults_next,
                     Vec1<double>& children_next) {
    adults_next = adults;
    children_next = children;
  };
  r.labour_status = [](const Job&, std::int32_t, std::int32_t, std::int32_t,
                       const LabourStates& now, double, double, LabourStates& next) { next = now; };
  r.wage_from_profiles = [follow_draw](const Job&, std::int32_t, std::int32_t, std::int32_t,
                                       const LabourStates&, double, double potential, double,
                                       double z,
                                       const LabourStates&, double) {
    return follow_draw ? potential * std::exp(0.1 * z) : potential;
  };
  return r;
}

struct MonteCarloJob : StartingPopulationTestJob {
  MonteCarloJob() {
    JobOptions& o = job.options;
    o.PensionOptions(46) = 60;  // scheme pension age: age index 41
    o.PensionOptions(47) = 3;
    o.PensionOptions(48) = 4;
    o.EmploymentOptions(23) = 2;  // with a wage offer: choice 1
    o.EmploymentOptions(22) = 1;
    // Annuity price of age index q: q, so the entry used shows.
    Array2<double>& annuity = job.derived.AgeYearDemographicProfiles(2);
    for (int q = 1; q <= kAges; ++q)
      for (int y = 1; y <= kSeriesYears; ++y) annuity(q, y) = q;
    AgeSchedules& a = o.schedules;
    for (Vec1<double>* column :
         {&a.column1, &a.column2, &a.column9, &a.column10, &a.column12, &a.column16, &a.column17}) {
      column->resize(kAges);
      column->fill(1.0);
    }
    job.run.uniform_generator.use_seed(12345);
  }
  double run(std::int32_t age, double wage_offer, bool follow_draw) {
    double result = -1;
    simulate_unit_outcome_monte_carlo(job, age, 0, 0, wage_offer, 0, 1, 500, 1, 1, result,
                                      steady_routines(follow_draw));
    return result;
  }
  double earnings_share(std::int32_t age, double choice) {
    EmploymentHoursAndShares h;
    compute_employment_hours_and_shares(job, age, 65, choice, 0, 1, h);
    return h.earnings_share1;
  }
};

TEST(MonteCarloFinalEarnings, AtOrPastTheSchemeAgeGivesZero) {
  MonteCarloJob t;
  EXPECT_EQ(t.run(60, 1, false), 0.0);
  EXPECT_EQ(t.run(70, 1, false), 0.0);
}

TEST(MonteCarloFinalEarnings, LastThreeYearsValuedAtTheAgeBefore) {
  MonteCarloJob t;
  const double g = t.earnings_share(58, 1);
  ASSERT_GT(g * 500, 0.5);
  // Earnings g x 500 in every year; the walk examines ages 60, 59, 58 (age
  // indices 41, 40, 39) and values the average at index 38.
  EXPECT_NEAR(t.run(40, 1, false), g * 500 * 38, 1e-9);
}

TEST(MonteCarloFinalEarnings, NoEarningsAboveHalfGivesZero) {
  MonteCarloJob t;
  const double g0 = t.earnings_share(50, 0);
  if (g0 * 500 > 0.5) GTEST_SKIP() << "choice 0 earns";
  EXPECT_EQ(t.run(40, 0, false), 0.0);
}

TEST(MonteCarloFinalEarnings, CallsContinueOneSeededStream) {
  MonteCarloJob t;
  const double first = t.run(40, 1, true);
  const double second = t.run(40, 1, true);
  EXPECT_NE(first, second);
  t.job.run.uniform_generator.use_seed(12345);
  EXPECT_EQ(t.run(40, 1, true), first);
}

}  // namespace
