/*
 * Exercises two reference-period routines with numbers worked out by hand. The first tests leave
 * one gap in a yearly return series, run the fill, and compare all 41 years with a copy taken
 * beforehand, so a stray write fails as clearly as a missed one. The later tests settle pension
 * receipt ages, value the pension pots with either a flat scale or an annuity factor, and follow
 * the result into w2.
 */
#include "events/reference_period_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "events/family_events_testing.h"

namespace {

// Series years 2000 to 2040; the reference year 2020; draws of 2 x 61 - 1
// years, the draw of year y at element 61 - 2020 + y - 1.
struct RiskyFixture : FamilyStoreFixture {
  RiskyFixture() : FamilyStoreFixture(1, 4, 2, 0) {
    job().derived.first_series_year = 2000;
    job().derived.MacroYearSeries(1).resize(41);
    job().derived.MacroYearSeries(1).fill(1.03);
    job().innovations.risky_return_shocks.resize(121);
    // Each shock encodes its own position, so reading a neighbouring element changes the result:
    // 2018 uses element 61 - 2020 + 2018 - 1 = 58, which holds 0.58.
    for (int k = 1; k <= 121; ++k) job().innovations.risky_return_shocks(k) = 0.01 * k;
    options().ExpectationOptions(8) = 1.05;
    options().ExpectationOptions(9) = 0.2;
  }
  Vec1<double>& series() { return job().derived.MacroYearSeries(1); }
};

TEST(RiskyReturnFill, CompleteSeriesUnchangedAndMissingEntriesDrawnAroundTheMean) {
  const struct {
    double back, forward;
    int missing_year;
    double missing_value;
    bool filled;
  } cases[] = {
      {0, 0, 2020, -999, false},   // no simulated years: nothing filled
      {3, 5, 2018, -999, true},    // inside 2017 .. 2024
      {3, 5, 2025, -999, false},   // after the last simulated year
      {3, 5, 2017, -100, false},   // -100 is not missing
      {3, 5, 2024, -100.5, true},  // the last simulated year
  };
  for (const auto& c : cases) {
    RiskyFixture f;
    f.options().SimulationFrameOptions(5) = c.back;
    f.options().SimulationFrameOptions(4) = c.forward;
    // The series is 1-based from 2000, so 2018 is element 19.
    const int i = c.missing_year - 2000 + 1;
    f.series()(i) = c.missing_value;
    Vec1<double> before = f.series();
    fill_missing_year_series_loglinear(f.job());
    for (int j = 1; j <= 41; ++j) {
      if (j == i && c.filled) {
        // For 2024 z is 0.64 and the expected fill is 1.05 * exp(0.128).
        const double z = 0.01 * (61 - 2020 + c.missing_year - 1);
        EXPECT_DOUBLE_EQ(f.series()(j), 1.05 * std::exp(0.2 * z)) << c.missing_year;
      } else {
        EXPECT_EQ(f.series()(j), before(j)) << c.missing_year << " " << j;
      }
    }
  }
}

TEST(RiskyReturnFill, MissingEntryWithoutAPositiveMeanStops) {
  RiskyFixture f;
  // Two forward years make 2020 and 2021 simulated, so the gap at element 21 (2020) has to be
  // filled and the zero mean matters.
  f.options().SimulationFrameOptions(4) = 2;
  f.series()(21) = -999;
  f.options().ExpectationOptions(8) = 0;
  const auto lines = fatal_lines([&] { fill_missing_year_series_loglinear(f.job()); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ExpectationOptions element 8"), std::string::npos);
}

TEST(ReferencePensionValues, ReceiptAgesAndAnnuityFactors) {
  // Rows: 1 receipt age equal to the current age (cleared, valued before
  // receipt); 2 none yet; 3 in receipt since 64; 4 absent with a receipt age.
  FamilyStoreFixture f(4, 4, 2, 0,
                       {{&JobOptions::ModelOptions, 11}, {&JobOptions::ModelOptions, 26}});
  Job& job = f.job();
  PopulationStore& p = f.pop();
  job.settings.pension_scale_value = 10.0;
  job.derived.first_series_year = 2000;
  Array2<double>& annuity = job.derived.AgeYearDemographicProfiles(2);
  annuity.resize(61, 41);
  // Age 66 in 2020 is row 47, column 21. Only the third person, already in receipt, is valued with
  // this 7; the others take the flat scale of 10.
  annuity(66 - 20 + 1, 21) = 7.0;
  const double ages[] = {65, 65, 66, 0}, receipt[] = {65, 999, 64, 70};
  for (int r = 1; r <= 4; ++r) {
    p.age(r, 2) = ages[r - 1];
    p.prec(r, 1) = receipt[r - 1];
    p.w(r, 2) = 100;
    p.OPpen(r, 2) = 2;
    p.PPpen(r, 2) = 3;
  }
  update_reference_pension_values(job);
  const double prec_after[] = {999, 999, 64, 70}, factor[] = {10, 10, 7, 10};
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(p.prec(r, 1), prec_after[r - 1]) << r;
    EXPECT_EQ(p.OPpenb(r, 2), 2 * factor[r - 1]) << r;
    EXPECT_EQ(p.PPpenb(r, 2), 3 * factor[r - 1]) << r;
    // Both pots count: row 3 gives 100 + 5 * 7 = 135, the other rows 100 + 5 * 10 = 150.
    EXPECT_EQ(p.w2(r, 2), 100 + 5 * factor[r - 1]) << r;
  }
}

TEST(ReferencePensionValues, WithoutPensionPotsWealthIsCopied) {
  FamilyStoreFixture f(1, 4, 2, 0);
  f.pop().age(1, 2) = 40;
  f.pop().w(1, 2) = 12.5;
  // The -1 makes the check fail if w2 is left untouched.
  f.pop().w2(1, 2) = -1;
  update_reference_pension_values(f.job());
  EXPECT_EQ(f.pop().w2(1, 2), 12.5);
}

}  // namespace
