#include "events/international_migration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/labour_events_testing.h"
#include "testing/thread_count.h"

namespace {

// `rows` single natives in three columns (reference column 1), emigration
// treated in column 2 (calendar year 2011): the first half aged 30 in region
// 1, the second half aged 40 in region 2. The migration draws walk the rows
// in order (draw i of every age column is i / rows).
struct EmigrationFixture : LabourFixture {
  explicit EmigrationFixture(int n) : LabourFixture(n, 3, 1) {
    job().settings.region_count = 2;
    o().EconomyOptions(66) = 1;
    for (int k : {68, 69, 70, 71}) o().EconomyOptions(k) = 2010;
    o().SimulationFrameOptions(1) = 1;
    MigrationTables& m = job().migration;
    m.M6.resize(6, 1, 2);
    m.M4.resize(1, 1);
    PopulationStore& p = pop();
    for (int r = 1; r <= n; ++r) {
      for (int c = 1; c <= 2; ++c) {
        p.age(r, c) = r <= n / 2 ? 30 + c - 2 : 40 + c - 2;
        p.region(r, c) = r <= n / 2 ? 1 : 2;
        p.na(r, c) = 1;
        p.w(r, c) = p.w2(r, c) = 100;
      }
    }
    draws().migration_draws.resize(n, 11);
    for (int r = 1; r <= n; ++r)
      for (int j = 1; j <= 11; ++j) draws().migration_draws(r, j) = static_cast<double>(r) / n;
    flags.resize(n, 3);
    flags.fill(2);
  }
  // Rows 1 and 2 a couple in year column 2, row 2 one year older than the
  // fixture makes it, and every row's pension start unset (999).
  void link_rows_one_and_two() {
    PopulationStore& p = pop();
    const int n = p.age.extent(1);
    p.spouse_link.allocate(n, 3);
    p.prec.allocate(n, 1);
    for (int r = 1; r <= n; ++r) p.prec(r, 1) = 999;
    p.age(2, 2) = 40;
    p.age(2, 1) = 39;
    p.spouse_link(1, 2) = 2;
    p.spouse_link(2, 2) = 1;
  }
  int emigrants(int from, int to) {
    int count = 0;
    for (int r = from; r <= to; ++r) count += pop().emig_age(r) < 998;
    return count;
  }
  Array2<std::int32_t> flags;
};

TEST(InternationalMigration, EveryCellCarriesTheFactorOnePointZeroOne) {
  // Two cells of 100 emigrants: 101 places each, 202 in all, 200 persons.
  EmigrationFixture f(300);
  f.job().migration.M6(3, 1, 1) = 100;
  f.job().migration.M6(4, 1, 2) = 100;
  simulate_international_migration(f.job(), 2, &f.flags);
  EXPECT_EQ(f.emigrants(1, 150), 101);
  EXPECT_EQ(f.emigrants(151, 300), 99);
  EXPECT_EQ(f.emigrants(1, 101), 101);  // the rows drawn first fill region 1
  const PopulationStore& p = f.pop();
  EXPECT_EQ(p.emig_age(1), 30);
  EXPECT_EQ(p.age(1, 2), 0.0);
  EXPECT_EQ(p.age(1, 1), 30 - 1);  // earlier years keep their records
  EXPECT_EQ(p.w2(1, 2), 0.0);
  EXPECT_EQ(f.flags(1, 2), 0);
  EXPECT_EQ(f.flags(1, 1), 2);
  EXPECT_EQ(p.age(102, 2), 30);  // region 1 was full
}

TEST(InternationalMigration, FewerThanOneEmigrantChangesNothing) {
  EmigrationFixture f(10);
  f.job().migration.M6(3, 1, 1) = 0.4;
  simulate_international_migration(f.job(), 2, &f.flags);
  EXPECT_EQ(f.emigrants(1, 10), 0);
}

TEST(InternationalMigration, OriginCapsHoldUntilTheDrawsRunLong) {
  // Two places for natives of region 1, but a cap of 0 natives (the whole
  // year's share goes to earlier immigrants of type 1) and no immigrant: the
  // strict caps reject every native until 100 x P eligible draws, then they
  // are lifted.
  EmigrationFixture f(20);
  f.job().migration.M6(3, 1, 1) = 2;
  f.job().migration.M4(1, 1) = 1.0;
  simulate_international_migration(f.job(), 2, &f.flags);
  EXPECT_EQ(f.emigrants(1, 20), 2);
}

TEST(InternationalMigration, RecordedEmigrationsOfTheEvolvingCrossSection) {
  EmigrationFixture f(4);
  f.job().settings.evolving_cross_section_year = 2011;
  PopulationStore& p = f.pop();
  p.emig_age(1) = 30;  // aged 29 in column 1: emigrates in column 2
  p.emig_age(2) = 31;
  simulate_international_migration(f.job(), 2, &f.flags);
  EXPECT_EQ(p.region(1, 2), 0.0);
  EXPECT_EQ(p.w(1, 2), 0.0);
  EXPECT_EQ(f.flags(1, 2), 0);
  EXPECT_EQ(f.flags(1, 3), 0);
  EXPECT_EQ(p.age(1, 2), 30);  // ages and w2 stay in this mode
  EXPECT_EQ(p.w2(1, 2), 100);
  EXPECT_EQ(p.region(2, 2), 1);
  EXPECT_EQ(f.flags(2, 2), 2);
}

TEST(InternationalMigration, NoEligibleRowStopsAfterAFullPassOfTheDraws) {
  EmigrationFixture f(5);
  f.job().migration.M6(3, 1, 1) = 3;
  for (int r = 1; r <= 5; ++r) f.pop().emig_age(r) = 20;  // all emigrated before
  const auto lines = fatal_lines([&] { simulate_international_migration(f.job(), 2, &f.flags); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "emigration of year 2011: a full pass through the 55 migration draws found no present "
            "row that has not emigrated");
}

TEST(InternationalMigration, CoupleEmigratesTogetherWithItsChildren) {
  EmigrationFixture f(4);
  PopulationStore& p = f.pop();
  // Rows 1 and 2 a couple in region 1 (bands 3 and 4) with one child.
  f.link_rows_one_and_two();
  p.region(2, 2) = 1;
  for (int r : {1, 2}) {
    p.na(r, 2) = 2;
    p.nk(r, 2) = 1;
  }
  p.prec(1, 1) = 29;  // receiving from 29 on: reached by 30
  p.prec(2, 1) = 45;
  MigrationTables& m = f.job().migration;
  m.M6(1, 1, 1) = 1;  // one child place
  m.M6(3, 1, 1) = 1;
  m.M6(4, 1, 1) = 1;
  simulate_international_migration(f.job(), 2, &f.flags);
  EXPECT_EQ(p.emig_age(1), 30);
  EXPECT_EQ(p.emig_age(2), 40);
  EXPECT_EQ(p.age(2, 2), 0.0);
  EXPECT_DOUBLE_EQ(p.prec(2, 1), 39 + 29 - 29);  // aligned to the drawn adult's start
  EXPECT_EQ(f.emigrants(3, 4), 0);
}

// A row that cannot be read (a region outside the regions, an origin type
// outside 1..K, a couple without a partner link, a partner of unknown origin)
// stops the draws that reach it with its own message, at 1 and 8 threads
// alike, and changes nothing when the draws stop before it: rows 1 to 5 fill
// the five places of region 1, so row 3 is reached and row 8 is not.
TEST(InternationalMigration, AnUnreadableRowStopsOnlyWhenADrawReachesIt) {
  struct Case {
    const char* name;
    std::function<void(EmigrationFixture&, int)> spoil;
    std::vector<std::string> lines;
  };
  auto origin = [](EmigrationFixture& f, int row, double type) {
    PopulationStore& p = f.pop();
    if (!p.immig_type.present()) {
      p.immig_type.allocate(p.age.extent(1));
      for (int r = 1; r <= p.age.extent(1); ++r) p.immig_type(r) = 1;
    }
    p.immig_age(row) = 20;
    p.immig_type(row) = type;
  };
  const std::string unknown_origin = "problem identifying region of origin for migrant";
  const std::vector<Case> cases = {
      {"region outside the regions", [](EmigrationFixture& f, int row) { f.pop().region(row, 2) = 7; },
       {"emigration of year 2011: row 3 lives in region 7.000000, expected 1 to 2",
        kContactSupport}},
      {"origin type of none of the types", [&](EmigrationFixture& f, int row) { origin(f, row, 3); },
       {unknown_origin}},
      {"origin type beyond the job's types", [&](EmigrationFixture& f, int row) { origin(f, row, 2); },
       {unknown_origin, "origin type 2 of row 3, expected at most 1 origin types"}},
      {"couple without a partner link", [](EmigrationFixture& f, int row) { f.pop().na(row, 2) = 2; },
       {"spouse not pre-allocated 5 - please contact TOVEK for support"}},
      {"partner of unknown origin",
       [&](EmigrationFixture& f, int row) {
         PopulationStore& p = f.pop();
         p.spouse_link.allocate(p.age.extent(1), 3);
         p.na(row, 2) = 2;
         p.spouse_link(row, 2) = 10;
         p.age(10, 2) = 0;  // not drawn on its own
         origin(f, 10, 3);
       },
       {unknown_origin}},
  };
  for (const Case& c : cases)
    for (const int threads : {1, 8}) {
      ScopedThreadCount count(threads);
      for (const int row : {3, 8}) {
        EmigrationFixture f(10);
        f.job().migration.M6(3, 1, 1) = 5;
        c.spoil(f, row);
        if (row == 3) {
          const auto lines =
              fatal_lines([&] { simulate_international_migration(f.job(), 2, &f.flags); });
          EXPECT_EQ(lines, c.lines) << c.name << ", " << threads << " threads";
        } else {
          simulate_international_migration(f.job(), 2, &f.flags);
          EXPECT_EQ(f.emigrants(1, 5), 5) << c.name << ", " << threads << " threads";
          EXPECT_EQ(f.emigrants(6, 10), 0) << c.name << ", " << threads << " threads";
        }
      }
    }
}

}  // namespace

// Row 3 names row 2 its partner while row 2 is in a couple with row 1: once
// rows 1 and 2 have left, row 3's draw reads row 2 as the clearing left it
// (no age: the youngest band), so the one place of that band takes it, at 1
// and 8 threads alike.
TEST(InternationalMigration, ADrawReadsAPartnerWhoHasLeftAsItsRecordsWereCleared) {
  for (const int threads : {1, 8}) {
    ScopedThreadCount count(threads);
    EmigrationFixture f(4);
    PopulationStore& p = f.pop();
    f.link_rows_one_and_two();
    for (int r : {2, 3}) p.region(r, 2) = 1;
    p.age(3, 2) = 30;
    for (int r : {1, 2, 3}) p.na(r, 2) = 2;
    p.spouse_link(3, 2) = 2;
    MigrationTables& m = f.job().migration;
    m.M6(2, 1, 1) = 1;
    m.M6(3, 1, 1) = 2;
    m.M6(4, 1, 1) = 1;
    simulate_international_migration(f.job(), 2, &f.flags);
    EXPECT_EQ(p.emig_age(1), 30) << threads;
    EXPECT_EQ(p.emig_age(3), 30) << threads;
    EXPECT_EQ(p.emig_age(2), 0) << threads;  // the age row 3's draw found
    EXPECT_EQ(p.age(3, 2), 0.0) << threads;
    EXPECT_EQ(f.flags(3, 2), 0) << threads;
    EXPECT_EQ(f.emigrants(4, 4), 0) << threads;
  }
}
