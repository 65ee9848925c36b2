#include "events/internal_migration.h"

#include <gtest/gtest.h>

#include "events/labour_events_testing.h"

namespace {

// Two regions with the same tables in every band: stay in region 1 with 0.9,
// in region 2 with 0.7; region weights 0.6 and 0.4. Row 1 aged 22 to 29 in
// columns 1 to 8, observed in region 1 at the reference column 4.
struct MigrationFixture : LabourFixture {
  explicit MigrationFixture(int regions = 2) {
    job().settings.region_count = regions;
    MigrationTables& m = job().migration;
    m.M1.resize(13, regions, regions);
    m.M2.resize(13, regions);
    for (int b = 1; b <= 13; ++b) {
      if (regions == 2) {
        m.M1(b, 1, 1) = 0.9;
        m.M1(b, 1, 2) = 0.1;
        m.M1(b, 2, 1) = 0.3;
        m.M1(b, 2, 2) = 0.7;
        m.M2(b, 1) = 0.6;
        m.M2(b, 2) = 0.4;
      }
    }
    draws().migration_draws.resize(rows, 11);
    draws().migration_draws.fill(0.5);
    for (int c = 1; c <= 8; ++c) pop().age(1, c) = 21 + c;
    pop().region(1, 4) = 1;
  }
  double& draw(int age) { return draws().migration_draws(1, age - 19); }
  double region(int c) { return pop().region(1, c); }
};

TEST(InternalMigration, AgeBands) {
  const struct {
    double age;
    int band;
  } cases[] = {{0, 1},  {19, 1},  {19.9, 1}, {20, 2}, {24.9, 2},
               {25, 3}, {74, 12}, {75, 13},  {90, 13}};
  for (const auto& c : cases) EXPECT_EQ(migration_age_band(c.age), c.band) << c.age;
}

TEST(InternalMigration, TwoRegionHistoryBackwardByBayesRuleThenForward) {
  MigrationFixture f;
  // Back from region 1: weights 0.54 and 0.12 (0.818 and 0.182); from region
  // 2: 0.06 and 0.28 (0.176 and 0.824).
  f.draw(24) = 0.9;  // column 3: region 2
  f.draw(23) = 0.1;  // column 2, back from 2: region 1
  f.draw(22) = 0.8;  // column 1, back from 1: region 1 (0.8 <= 0.818)
  // Forward from column 5: from 1 (0.9, 1.0) and from 2 (0.3, 1.0).
  f.draw(26) = 0.95;         // column 5: region 2
  f.draw(27) = 0.2;          // column 6: region 1
  f.pop().region(1, 7) = 2;  // assigned: kept, and column 8 moves on from it
  f.draw(29) = 0.5;          // column 8 from 2: region 2
  simulate_internal_migration(f.job(), 1, 2010);
  const double expected[] = {1, 1, 2, 1, 2, 1, 2, 2, 0, 0, 0, 0};
  for (int c = 1; c <= 12; ++c) EXPECT_EQ(f.region(c), expected[c - 1]) << c;
}

TEST(InternalMigration, SavedReferencePopulationOnlyMovesForward) {
  MigrationFixture f;
  f.job().settings.fresh_population_flag = 0;
  f.pop().region(1, 6) = 2;
  simulate_internal_migration(f.job(), 1, 2012);       // records complete to column 6
  const double expected[] = {0, 0, 0, 1, 0, 2, 2, 2};  // draws 0.5 from region 2 stay
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(f.region(c), expected[c - 1]) << c;
}

TEST(InternalMigration, OneRegionNeedsNoDraw) {
  MigrationFixture f(1);
  f.draws().migration_draws.fill(2.0);  // would fail any draw
  simulate_internal_migration(f.job(), 1, 2010);
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(f.region(c), 1.0) << c;
  EXPECT_EQ(f.region(9), 0.0);  // absent
}

TEST(InternalMigration, FailuresStopWithTheMigrationMessage) {
  const std::vector<std::string> message = {"problem evaluating internal migration",
                                            "please contact the TOVEK for assistance"};
  {
    // A forward year after a present year without a region has no origin.
    MigrationFixture f;
    f.job().settings.fresh_population_flag = 0;
    f.pop().region(1, 4) = 0;
    EXPECT_EQ(fatal_lines([&] { simulate_internal_migration(f.job(), 1, 2010); }), message);
  }
  {
    // A transition row that sums to less than the draw.
    MigrationFixture f;
    f.job().settings.fresh_population_flag = 0;
    for (int b = 1; b <= 13; ++b) f.job().migration.M1(b, 1, 2) = 0.0;
    f.draw(26) = 0.95;
    EXPECT_EQ(fatal_lines([&] { simulate_internal_migration(f.job(), 1, 2010); }), message);
  }
  {
    // Weights that vanish in the history imputation.
    MigrationFixture f;
    f.job().migration.M2.fill(0.0);
    EXPECT_EQ(fatal_lines([&] { simulate_internal_migration(f.job(), 1, 2010); }), message);
  }
}

}  // namespace
