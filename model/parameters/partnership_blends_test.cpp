#include "parameters/partnership_blends.h"

#include <gtest/gtest.h>

#include <cmath>

#include "parameters/parameters_testing.h"
#include "parameters/year_indexed_tables.h"

namespace {

// Constant rates by table: death rates q1, q2 per 100,000 in tables 1 and 2,
// table k (3..30) the rate 10 k; leading columns the same.
struct BlendFixture : DerivationFixture {
  BlendFixture() : DerivationFixture(16, 30, 2000, 2004) {
    job().options.SimulationFrameOptions(13) = 0.5;
  }
  void build(std::function<double(int, int, int)> rate) {
    demog.fill(rate, [&](int age, int, int table) { return rate(age, 2000, table); });
    allocate();
    build_year_indexed_tables(job(), frame, demog.source(), work, derived());
    blend_partnership_tables(frame, demog.source(), work, derived());
  }
};

double constant_rate(int table, double q1, double q2) {
  return table == 1 ? q1 : table == 2 ? q2 : 10.0 * table;
}

TEST(PartnershipBlends, SurvivorShareMatchesItsClosedFormUnderConstantMortality) {
  const double q1 = 1000.0, q2 = 3000.0;
  BlendFixture fx;
  fx.build([&](int, int, int t) { return constant_rate(t, q1, q2); });
  const DerivedParameters& d = fx.derived();
  const double a1 = 1 - q1 / 1e5, a2 = 1 - q2 / 1e5;
  for (int i = 1; i <= 15; ++i) {
    // Of equal halves at the lowest age, the second group's share after
    // i - 1 years of survival a2 against a1.
    const double f = std::pow(a2, i - 1) / (std::pow(a1, i - 1) + std::pow(a2, i - 1));
    for (int j = 1; j <= fx.frame.table_year_count(); ++j) {
      ASSERT_NEAR(fx.work.SecondGroupShare(i, j), f, 1e-12) << i << " " << j;
      ASSERT_NEAR(d.pmort_all2(i, j), (f * q2 + (1 - f) * q1) / 1e5, 1e-12);
      for (int m = 1; m <= 14; ++m) {
        const int k = kPartnershipFirstGroupTable[m - 1];
        ASSERT_NEAR(d.PartnershipRateTables(m)(i, j), (1 - f) * 10.0 * k + f * 10.0 * (k + 7),
                    1e-9);
      }
    }
    for (int c = 1; c <= 2; ++c) {
      ASSERT_NEAR(fx.work.SecondGroupShareLeadColumns(i, c), f, 1e-12);
      ASSERT_NEAR(fx.work.BlendedMortalityLeadColumns(i, c), (f * q2 + (1 - f) * q1) / 1e5, 1e-12);
      ASSERT_NEAR(d.PartnershipRateLeadTables(4)(i, c), (1 - f) * 70.0 + f * 140.0, 1e-9);
    }
  }
  // Member 5 pairs tables 6 and 13, member 11 tables 21 and 28.
  EXPECT_DOUBLE_EQ(d.PartnershipRateTables(5)(1, 1), 0.5 * (60.0 + 130.0));
  EXPECT_DOUBLE_EQ(d.PartnershipRateTables(11)(1, 1), 0.5 * (210.0 + 280.0));
}

TEST(PartnershipBlends, EqualMortalityGivesPlainMeans) {
  BlendFixture fx;
  fx.build([&](int age, int year, int t) {
    return t <= 2 ? 2000.0 : 10.0 * t + age + 0.01 * (year - 2000);
  });
  for (int i = 1; i <= 15; ++i)
    for (int j = 1; j <= 19; ++j) {
      EXPECT_NEAR(fx.work.SecondGroupShare(i, j), 0.5, 1e-15);
      const auto& G = fx.work.YearIndexedDemographicTables;
      EXPECT_NEAR(fx.derived().PartnershipRateTables(9)(i, j), 0.5 * (G(i, j, 18) + G(i, j, 25)),
                  1e-12);
    }
}

TEST(PartnershipBlends, CertainDeathOfAGroup) {
  struct {
    const char* name;
    double q1, q2;  // at age 20 in every year
    double share, mortality, member1;
  } cases[] = {
      // Group 1 dies for certain: only the second group's rates at 21.
      {"group 1 certain", 100000.0, 3000.0, 1.0, 0.03, 100.0},
      {"within the tolerance", 99999.999995, 3000.0, 1.0, 0.03, 100.0},
      {"just outside the tolerance", 99999.99999, 3000.0, 0.0, -1.0, -1.0},
      {"both certain", 100000.0, 100000.0, 1.0, 1.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlendFixture fx;
    fx.build([&](int age, int, int t) {
      if (age == 20 && t == 1) return c.q1;
      if (age == 20 && t == 2) return c.q2;
      return constant_rate(t, 3000.0, 3000.0);
    });
    const DerivedParameters& d = fx.derived();
    const int i = 21 - 15;
    for (int j = 1; j <= 19; ++j) {
      if (c.mortality < 0) {
        // Group 1 nearly all gone: the share is close to 1 but not set to it.
        EXPECT_LT(fx.work.SecondGroupShare(i, j), 1.0);
        EXPECT_GT(fx.work.SecondGroupShare(i, j), 0.99);
        continue;
      }
      EXPECT_EQ(fx.work.SecondGroupShare(i, j), c.share);
      EXPECT_NEAR(d.pmort_all2(i, j), c.mortality, 1e-15);
      EXPECT_EQ(d.PartnershipRateTables(1)(i, j), c.member1);
    }
  }
  // After the whole population died at 21, age 22 takes the third branch
  // although group 1's rate at 21 is not certain death.
  BlendFixture fx;
  fx.build([&](int age, int, int t) {
    if (age == 20 && t <= 2) return 100000.0;
    return constant_rate(t, 3000.0, 3000.0);
  });
  EXPECT_EQ(fx.derived().pmort_all2(7, 3), 1.0);
  EXPECT_EQ(fx.work.SecondGroupShare(7, 3), 1.0);
  EXPECT_EQ(fx.derived().PartnershipRateTables(2)(7, 3), 0.0);
}

TEST(PartnershipBlends, OneTableAgeRunsOnlyTheLowestAge) {
  BlendFixture fx;
  fx.job().options.ModelOptions(7) = 16;
  fx.demog.last_row.fill(16);
  fx.build([&](int, int, int t) { return constant_rate(t, 1000.0, 3000.0); });
  EXPECT_EQ(fx.frame.table_age_count(), 1);
  EXPECT_EQ(fx.work.SecondGroupShare(1, 5), 0.5);
  EXPECT_DOUBLE_EQ(fx.derived().pmort_all2(1, 5), 0.02);
}

}  // namespace
