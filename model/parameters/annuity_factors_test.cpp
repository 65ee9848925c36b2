/*
 * Checks the annuity factors against closed forms and hand counts, and the copy of partner death
 * probabilities against cells that encode their own age and year. Each test builds a fresh
 * fixture, sets option elements and death probabilities through references into the job and
 * derived data, and only then calls derive(), which overwrites the factor table. The expected
 * values rebuild each factor as a direct sum over future payments, independently of the backward
 * recursion under test.
 */
#include "parameters/annuity_factors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "parameters/parameters_testing.h"

namespace {

// Model ages 20-30 (rows 1-11), series years 2000-2014 (columns 1-15).
struct AnnuityFixture : DerivationFixture {
  AnnuityFixture() : DerivationFixture(16, 30, 2000, 2004) {
    allocate();
    job().settings.earliest_pension_age = 24;  // row 5
  }
  OptionRecord& E() { return job().options.PensionOptions; }
  Array2<double>& q() { return derived().AgeYearDemographicProfiles(1); }
  const Array2<double>& factors() { return derived().AgeYearDemographicProfiles(2); }
  void derive() { derive_annuity_factors(job(), frame, derived()); }
};

TEST(AnnuityFactors, FixedFactorWithoutLoading) {
  AnnuityFixture fx;
  fx.E()(165) = 1;
  fx.E()(166) = 15;
  fx.E()(163) = 0.5;
  fx.derive();
  // A fixed factor returns before the loading is applied, so the result is 15 and not 15 * 1.5 =
  // 22.5.
  for (double v : fx.factors().storage()) EXPECT_EQ(v, 15.0);
}

TEST(AnnuityFactors, FixedTermWithoutGrowthOrInterest) {
  AnnuityFixture fx;
  fx.E()(157) = 1;
  fx.E()(158) = 28;  // row 9
  fx.q().fill(0.3);   // not read for a fixed term
  fx.derive();
  for (int c = 1; c <= 15; ++c) {
    // The last paid row is 28 - 20 + 1 = 9. With growth and discount both 1, each factor counts
    // the payments left: 1 in row 9, 5 in row 5.
    for (int i = 5; i <= 9; ++i) EXPECT_EQ(fx.factors()(i, c), 9 - i + 1) << i;
    // Rows before the pension age copy the next row along the diagonal, so they all carry the 5 of
    // row 5.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(fx.factors()(i, c), 5.0);
    // The recursion starts at row 9 and leaves later rows as they were.
    for (int i = 10; i <= 11; ++i) EXPECT_EQ(fx.factors()(i, c), 0.0);
  }
}

TEST(AnnuityFactors, LifeAnnuityIsAGeometricSeriesUnderConstantMortality) {
  struct {
    double q, g, r, loading;
  } cases[] = {{0.1, 0.02, 0.05, 0.0}, {0.0, 0.03, 0.03, 0.0}, {0.2, 0.0, 0.04, 0.25}};
  for (const auto& c : cases) {
    AnnuityFixture fx;
    fx.q().fill(c.q);
    fx.E()(164) = c.g;
    fx.E()(162) = c.r;
    fx.E()(163) = c.loading;
    fx.derive();
    // Survival is folded into this ratio: the first case gives 1.02 * 0.9 / 1.05, about 0.874. The
    // second gives exactly 1, so row 5 is worth its 7 payments.
    const double rho = (1 + c.g) * (1 - c.q) / (1 + c.r);
    auto series = [&](int i) {
      double sum = 0;
      for (int k = 0; k <= 11 - i; ++k) sum += std::pow(rho, k);
      return sum * (1 + c.loading);
    };
    // With the same q in every year all columns agree, even where the recursion reuses the last
    // column for want of a later one.
    for (int c_idx = 1; c_idx <= 15; ++c_idx) {
      for (int i = 5; i <= 11; ++i) EXPECT_NEAR(fx.factors()(i, c_idx), series(i), 1e-12);
      for (int i = 1; i < 5; ++i) EXPECT_NEAR(fx.factors()(i, c_idx), series(5), 1e-12);
    }
  }
}

TEST(AnnuityFactors, CertainDeathLeavesOnlyThePresentPayment) {
  AnnuityFixture fx;
  fx.q().fill(0.1);
  fx.q()(7, 3) = 1.0;
  fx.E()(167) = 0.01;  // a couple weight of 0.01 is not above 0.01
  fx.derive();
  // Survival 1 - 1 = 0 removes everything after the present payment; the neighbouring year keeps q
  // = 0.1 and so stays above 1.
  EXPECT_EQ(fx.factors()(7, 3), 1.0);
  EXPECT_GT(fx.factors()(7, 4), 1.0);
}

// Last survivor of two partners alive for certain up to row s0 who face the
// same q: with a = 1 - q and n = j - s0, both have died by row j with
// probability D(j) = (1 - a^n)^2, and (1 - D(i)) S(i) = sum over k of
// rho^k (1 - D(i + k)), the sum running to the last row.
TEST(AnnuityFactors, CoupleFactorMatchesTheLastSurvivorClosedForm) {
  const double q = 0.1, g = 0.01, r = 0.04, w = 0.4, loading = 0.1;
  AnnuityFixture fx;
  fx.q().fill(q);
  fx.E()(164) = g;
  fx.E()(162) = r;
  fx.E()(163) = loading;
  fx.E()(167) = w;
  fx.E()(168) = 23;  // row 4
  fx.derive();
  const double rho = (1 + g) / (1 + r);
  // One row after the certain ages D is (1 - 0.9)^2 = 0.01, matching the recursion's states there:
  // both alive 0.81, one alive 0.18, both dead 0.01.
  auto D = [&](int j) { return j <= 4 ? 0.0 : std::pow(1 - std::pow(1 - q, j - 4), 2); };
  auto single = [&](int i) {
    double sum = 0;
    for (int k = 0; k <= 11 - i; ++k) sum += std::pow(rho * (1 - q), k);
    return sum;
  };
  auto couple = [&](int i) {
    double sum = 0;
    for (int k = 0; k <= 11 - i; ++k) sum += std::pow(rho, k) * (1 - D(i + k));
    // Dividing by 1 - D(i) makes the price conditional on at least one partner still being alive
    // at row i.
    return sum / (1 - D(i));
  };
  for (int c = 1; c <= 15; ++c) {
    for (int i = 5; i <= 11; ++i)
      EXPECT_NEAR(fx.factors()(i, c), ((1 - w) * single(i) + w * couple(i)) * (1 + loading), 1e-12)
          << i << " " << c;
    // Row 2 lies before the pension age, where both the single and the couple factor are copied
    // from row 5, so the blend agrees too.
    EXPECT_NEAR(fx.factors()(2, c), fx.factors()(5, c), 1e-12);
  }
}

TEST(AnnuityFactors, UndefinedSurvivalStatesStopNamingTheAnnuityFactors) {
  AnnuityFixture fx;
  fx.q().fill(0.1);
  // Row 7, column 4 is the first state to read this cell, since each state uses q one row and one
  // column back. That is age 20 + 7 - 1 = 26 in year 2000 + 4 - 1 = 2003, as the message says.
  fx.q()(6, 3) = std::numeric_limits<double>::quiet_NaN();
  fx.E()(167) = 0.5;
  fx.E()(168) = 23;
  EXPECT_EQ(fatal_lines([&] { fx.derive(); }),
            (std::vector<std::string>{
                "Error in computing the couple annuity factors: the survival states of a couple",
                "do not add up to 1 at age 26 in 2003 - check the partner death probabilities"}));
}

TEST(AnnuityFactors, PartnerDeathProbabilitiesMoveToModelAgesAndSeriesYears) {
  AnnuityFixture fx;
  DerivedParameters& d = fx.derived();
  // Each cell holds 100 times its age plus its year less 1900, so a shift in either direction
  // shows: age 20 in 2000 is 2100.
  for (int i = 1; i <= 15; ++i)
    for (int j = 1; j <= 19; ++j) d.pmort_all2(i, j) = 100.0 * (15 + i) + (1995 + j) - 1900;
  copy_partner_death_probabilities(fx.frame, d);
  // Model age 20 is table row 5; series year 2000 is table column 5.
  for (int i = 1; i <= 11; ++i)
    for (int c = 1; c <= 15; ++c)
      EXPECT_EQ(fx.q()(i, c), 100.0 * (19 + i) + (1999 + c) - 1900);
}

}  // namespace
