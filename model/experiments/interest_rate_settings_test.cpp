#include "experiments/interest_rate_settings.h"

#include <gtest/gtest.h>

#include "population/population_test_job.h"

namespace {

// Every setting at a rate of 0.02 or a gross factor of 1.06, three series
// years, the first year of risky_r without a value.
struct RatesJob : PopulationTestJob {
  explicit RatesJob(double gross_rate) {
    JobOptions& o = job.options;
    o.ExpectationOptions(1) = gross_rate;
    o.ExpectationOptions(6) = o.ExpectationOptions(7) = 0.02;
    o.PensionOptions(36) = o.PensionOptions(180) = 0.02;
    o.ExpectationOptions(8) = 1.06;
    job.derived.first_series_year = 2015;
    job.derived.last_series_year = 2017;
    for (int k = 1; k <= 9; ++k) {
      job.derived.MacroYearSeries(k).resize(3);
      job.derived.MacroYearSeries(k).fill(k <= 3 ? 1.06 : k <= 5 ? 0.02 : 7.0);
    }
    job.derived.MacroYearSeries(1)(1) = -999;
  }
  // The rates, then the gross factors, of every setting but the gross rate.
  void expect(double rate, double gross, const char* what) const {
    const JobOptions& o = job.options;
    for (const double x : {o.ExpectationOptions(6), o.ExpectationOptions(7), o.PensionOptions(36),
                           o.PensionOptions(180)})
      EXPECT_NEAR(x, rate, 1e-15) << what;
    EXPECT_NEAR(o.ExpectationOptions(8), gross, 1e-15) << what;
    for (int y = 1; y <= 3; ++y) {
      for (int k = 4; k <= 5; ++k) EXPECT_NEAR(job.derived.MacroYearSeries(k)(y), rate, 1e-15);
      for (int k = 2; k <= 3; ++k) EXPECT_NEAR(job.derived.MacroYearSeries(k)(y), gross, 1e-15);
      if (y > 1) {
        EXPECT_NEAR(job.derived.MacroYearSeries(1)(y), gross, 1e-15) << what;
      }
      EXPECT_EQ(job.derived.MacroYearSeries(6)(y), 7.0);  // the price index is not a rate
    }
    EXPECT_EQ(job.derived.MacroYearSeries(1)(1), -999.0) << what;  // a year without a value
  }
};

// A rate in force of 0.04 moved to 0.03: q = 0.75.
TEST(InterestRateSettings, FollowTheTrialRateInProportion) {
  RatesJob t(1.04);
  InterestRateFollower follower;
  follower.move_to(t.job, 0.03);
  EXPECT_NEAR(t.job.options.ExpectationOptions(1), 1.03, 1e-15);
  t.expect(0.015, 1.045, "0.04 to 0.03");
}

// A trial held at the bound 0 sets every rate to 0 (q = 0); the next move
// rescales from the settings before it, so the proportions come back.
TEST(InterestRateSettings, ARateOfZeroInForceRescalesFromTheLastRateAboveIt) {
  RatesJob t(1.04);
  InterestRateFollower follower;
  follower.move_to(t.job, 0.0);
  EXPECT_EQ(t.job.options.ExpectationOptions(1), 1.0);
  t.expect(0.0, 1.0, "held at 0");
  follower.move_to(t.job, 0.02);
  EXPECT_NEAR(t.job.options.ExpectationOptions(1), 1.02, 1e-15);
  t.expect(0.01, 1.03, "0 to 0.02 after 0.04");
  follower.move_to(t.job, 0.0);
  follower.move_to(t.job, 0.0);
  t.expect(0.0, 1.0, "0 twice");
}

// A job loaded at a rate of 0 gives no proportion: every setting moves by the
// new rate.
TEST(InterestRateSettings, ARateOfZeroAsLoadedMovesEverySettingByTheNewRate) {
  RatesJob t(1.0);
  InterestRateFollower follower;
  follower.move_to(t.job, 0.01);
  EXPECT_NEAR(t.job.options.ExpectationOptions(1), 1.01, 1e-15);
  t.expect(0.03, 1.07, "0 as loaded to 0.01");
}

TEST(InterestRateSettings, ShiftedByHalfAPercentUpAndDown) {
  for (const double shift : {0.005, -0.005}) {
    RatesJob t(1.03);
    const InterestRateSettings saved = current_interest_rate_settings(t.job);
    put_interest_rate_settings(t.job, shifted_interest_rate_settings(saved, shift));
    EXPECT_NEAR(t.job.options.ExpectationOptions(1), 1.03 + shift, 1e-15);
    t.expect(0.02 + shift, 1.06 + shift, "shifted");
  }
}

}  // namespace
