#include "population/immigration_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "core/nint.h"
#include "numerics/ranking.h"

#include "events/events_testing.h"
#include "testing/thread_count.h"

namespace {

// Eight single donors aged 23 in column 5 and 24 in column 6 (born 1988, the
// year 2012 in column 6), equivalent incomes 1..8 in column 5; rows 9 to 11 are
// free. One region and one type of origin; three immigrants aged 20 to 24 in
// every year, spread evenly over the income quintiles.
struct ImmigrationFixture : EventFixture {
  ImmigrationFixture() : EventFixture(16, 11, 12, 4) {
    JobOptions& o = job().options;
    o.SimulationFrameOptions(1) = 1;
    o.EconomyOptions(64) = 1;
    o.EconomyOptions(67) = 0;
    o.EconomyOptions(68) = 2000;
    o.EconomyOptions(69) = 2020;
    JobSettings& s = job().settings;
    s.region_count = 1;
    s.population_size = 11;
    s.fresh_population_flag = 0;
    s.demographic_projection_start_year = 2010;
    s.evolving_cross_section_year = 2010;
    two_health_states_staying_in_the_first();
    MigrationTables& m = job().migration;
    m.M5.resize(6, 21, 1, 1);
    for (int y = 1; y <= 21; ++y) m.M5(2, y, 1, 1) = 3;
    m.M3.resize(5, 5, 1);
    for (int c = 1; c <= 5; ++c) m.M3(1, c, 1) = 0.2;
    Innovations& in = job().innovations;
    in.immigration_projection_draws.resize(11, job().settings.age_count);
    in.immigration_projection_draws.fill(0.5);
    in.disabled_children_by_age.resize(rows, in.children_by_age.extent(2),
                                       in.children_by_age.extent(3));
    PopulationStore& p = job().population;
    p.prett.allocate(rows, years);
    p.prec.allocate(rows, 1);
    p.yrenter.allocate(rows);
    p.donor.allocate(rows);
    p.inherit_age.allocate(rows, 5);
    p.inherit_val.allocate(rows, 5);
    p.spouse_link.allocate(rows, years);
    p.unit_count = 8;
    for (int r = 1; r <= rows; ++r) p.psnno(r) = r <= 8 ? r : 0;
    for (int r = 1; r <= 8; ++r) {
      p.bcohort(r) = 5;
      p.age(r, 5) = 23;
      p.age(r, 6) = 24;
      p.region(r, 6) = 1;
      p.na(r, 6) = 1;
      p.eqs(r, 5) = 2;
      p.prett(r, 5) = 2.0 * r;
      p.ben_unit(r, 6) = r;
      p.w(r, 6) = 10.0 * r;
      for (int i = 1; i <= 11; ++i) in.health_state_by_age(r, i) = 1;
    }
  }
  void draw_rows(std::initializer_list<int> donors) {
    int s = 1;
    for (int d : donors)
      job().innovations.immigration_projection_draws(s++, 2) = (d - 0.01) / 8.0;
  }
};

TEST(ImmigrationProject, TargetsCarryHeadroomPerCellButNotInTotal) {
  ImmigrationFixture f;
  f.job().migration.M5(2, 13, 1, 1) = 100;  // 2012
  const ImmigrationTargets x = immigration_targets(f.job(), 2012);
  EXPECT_EQ(x.band(2, 1, 1), 101);
  EXPECT_EQ(x.persons, 100);
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(x.category(1 + 5 * (c - 1), 1), 20) << c;
  // Years beyond the table take its last year.
  EXPECT_EQ(immigration_targets(f.job(), 2030).band(2, 1, 1), 3);
}

// Each thread makes the targets of its own origin types: eight origins give the
// same targets at 1 and 8 threads.
TEST(ImmigrationProject, TargetsAreTheSameAtOneAndEightThreads) {
  ImmigrationFixture f;
  f.job().options.EconomyOptions(67) = 7;  // eight origin types
  MigrationTables& m = f.job().migration;
  m.M5.resize(6, 21, 1, 8);
  m.M3.resize(5, 5, 8);
  for (int i = 1; i <= 8; ++i) {
    for (int b = 1; b <= 6; ++b)
      for (int y = 1; y <= 21; ++y) m.M5(b, y, 1, i) = 7.0 * i + 3.0 * b + 0.37 * y;
    for (int b = 1; b <= 5; ++b)
      for (int c = 1; c <= 5; ++c) m.M3(b, c, i) = 0.1 * c + 0.01 * i;
  }
  auto targets = [&](int threads) {
    ScopedThreadCount count(threads);
    return immigration_targets(f.job(), 2012);
  };
  const ImmigrationTargets one = targets(1), eight = targets(8);
  EXPECT_EQ(one.band.storage(), eight.band.storage());
  EXPECT_EQ(one.category.storage(), eight.category.storage());
  EXPECT_EQ(one.persons, eight.persons);
}

TEST(ImmigrationProject, QuintileBoundsOfAnAge) {
  ImmigrationFixture f;
  const IncomeQuintiles q = income_quintiles(f.job(), 6);
  // Incomes 1..8 at age 23: the bounds are the incomes at which the count first
  // exceeds 1.6, 3.2, 4.8 and 6.4.
  EXPECT_EQ(q.bounds(23 - 17, 1), 2.0);
  EXPECT_EQ(q.bounds(23 - 17, 2), 4.0);
  EXPECT_EQ(q.bounds(23 - 17, 3), 5.0);
  EXPECT_EQ(q.bounds(23 - 17, 4), 7.0);
  EXPECT_EQ(q.bounds(24 - 17, 1), 0.0);  // nobody aged 24 in column 5
}

// The bounds of one age found by walking the whole ranking for that age alone.
Array2<double> bounds_age_by_age(const PopulationStore& p, const IncomeQuintiles& q, int t) {
  const std::int32_t N = p.unit_count;
  Vec1<std::int32_t> ranking(N);
  rank_real_vector(q.equivalent_income, ranking);
  Array2<double> bounds(58, 4);
  for (int a = 18; a <= 75; ++a) {
    double count = 0;
    for (std::int32_t r = 1; r <= N; ++r)
      if (p.age(r, t - 1) > 0.5 && std::clamp(nint(p.age(r, t - 1) - 17), 1, 58) == a - 17)
        count += 1;
    if (!(count > 5)) continue;
    int seen = 0, quintile = 1;
    for (std::int32_t k = 1; k <= N && quintile < 5; ++k) {
      const std::int32_t row = ranking(k);
      if (!(p.age(row, t - 1) > 0.5)) continue;
      const int age = nint(p.age(row, t - 1));
      if (a == 75 ? age < 75 : age != a) continue;
      if (++seen > quintile * count / 5) bounds(a - 17, quintile++) = q.equivalent_income(row);
    }
  }
  return bounds;
}

// A store of 3,000 rows of every age from 10 to 95 (some absent, some ages
// with five rows or fewer), incomes with many ties, and in the second case one
// income that is not a number (a zero scale): each age's rows ordered on their
// own give the bounds of the walk over the ranking of all rows, at 1 and 8
// threads.
TEST(ImmigrationProject, QuintileBoundsOfEveryAgeInOneWalk) {
  constexpr int kRows = 3000;
  for (const bool not_a_number : {false, true}) {
    SCOPED_TRACE(not_a_number ? "an income not a number" : "finite incomes");
    EventFixture f(16, kRows, 12, 4);
    PopulationStore& p = f.job().population;
    p.prett.allocate(kRows, 12);
    p.unit_count = kRows;
    std::uint32_t state = 12345;
    auto next = [&](std::uint32_t n) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % n;
    };
    for (int r = 1; r <= kRows; ++r) {
      const bool absent = next(20) == 0;
      // Ages 40 to 44 are rare: few enough rows to keep their bounds at zero.
      int age = 10 + static_cast<int>(next(86));
      if (age >= 40 && age <= 44 && next(100) > 1) age = 50;
      p.age(r, 5) = absent ? 0 : age + 0.25 * static_cast<double>(next(3));
      p.eqs(r, 5) = 1 + 0.5 * static_cast<double>(next(3));
      p.prett(r, 5) = 100.0 * static_cast<double>(next(40)) - 500;
    }
    if (not_a_number) {
      p.age(1500, 5) = 30;
      p.eqs(1500, 5) = p.prett(1500, 5) = 0;
    }
    auto quintiles = [&](int threads) {
      ScopedThreadCount count(threads);
      return income_quintiles(f.job(), 6);
    };
    const IncomeQuintiles q = quintiles(1);
    const Array2<double> expected = bounds_age_by_age(p, q, 6);
    EXPECT_EQ(q.bounds.storage(), expected.storage());
    EXPECT_EQ(quintiles(8).bounds.storage(), q.bounds.storage());
    int filled = 0;
    for (int a = 1; a <= 58; ++a) filled += q.bounds(a, 4) != 0 ? 1 : 0;
    EXPECT_GT(filled, 40);  // the case is not trivially empty
  }
}

TEST(ImmigrationProject, DonorsCopiedUntilTheStoreFills) {
  ImmigrationFixture f;
  // Row 1 (quintile 1), row 2 (quintile 1 again: refused), row 8, row 5.
  f.draw_rows({1, 2, 8, 5});
  PopulationStore& p = f.job().population;
  p.isa.allocate(f.rows, f.years);
  for (int r = 1; r <= 8; ++r) p.isa(r, 6) = 0.5 * r;
  CrossSectionWork work;
  std::int32_t row_count = 8;
  IMMIGRATION_PROJECT(f.job(), work, 6, row_count);
  EXPECT_EQ(row_count, 11);
  const int donors[] = {1, 8, 5};
  for (int k = 0; k < 3; ++k) {
    const int n = 9 + k;
    EXPECT_EQ(p.donor(n), donors[k]) << n;
    EXPECT_EQ(p.psnno(n), n) << n;
    EXPECT_EQ(p.immig_age(n), 24.0) << n;
    EXPECT_EQ(p.yrenter(n), 2012.0) << n;
    EXPECT_EQ(p.w(n, 6), 10.0 * donors[k]) << n;
    EXPECT_EQ(p.w2(n, 6), 10.5 * donors[k]) << n;  // its own total, not 0
    EXPECT_EQ(p.ben_unit(n, 6), p.psnno(n)) << n;
    EXPECT_EQ(p.age(n, 6), 24.0) << n;  // the history completion kept the arrival age
  }
  EXPECT_EQ(work.status.store_full, 1);
  EXPECT_EQ(work.status.last_full_year, 2011);
  EXPECT_EQ(work.status.message, "evolving cross-section projected to 2011");

  // Once full, a later year changes nothing.
  const Array2<double> ages = p.age;
  IMMIGRATION_PROJECT(f.job(), work, 7, row_count);
  EXPECT_EQ(row_count, 11);
  EXPECT_EQ(p.age.storage(), ages.storage());
}

TEST(ImmigrationProject, CoupleCopiedWithItsReferenceAdultMirrored) {
  ImmigrationFixture f;
  PopulationStore& p = f.job().population;
  for (int y = 1; y <= 21; ++y) f.job().migration.M5(2, y, 1, 1) = 10;  // 2 per quintile
  // Rows 1 and 2 are a couple of unit 1; row 2, the partner, is drawn.
  for (int r : {1, 2}) {
    p.na(r, 6) = 2;
    p.ben_unit(r, 6) = 1;
  }
  p.spouse_link(1, 6) = 2;
  p.spouse_link(2, 6) = 1;
  f.draw_rows({2});
  CrossSectionWork work;
  std::int32_t row_count = 8;
  IMMIGRATION_PROJECT(f.job(), work, 6, row_count);
  EXPECT_EQ(row_count, 11);
  EXPECT_EQ(p.donor(9), 2.0);
  EXPECT_EQ(p.donor(10), 1.0);
  EXPECT_EQ(p.spouse_link(9, 6), 10);
  EXPECT_EQ(p.spouse_link(10, 6), 9);
  // The donor was the partner, so the copy of its spouse heads the new unit.
  EXPECT_EQ(p.ben_unit(9, 6), 10.0);
  EXPECT_EQ(p.ben_unit(10, 6), 10.0);
  // The next draws (row 4) take the last row; a couple needs two rows.
  EXPECT_EQ(p.donor(11), 4.0);
  EXPECT_EQ(work.status.store_full, 1);
}

TEST(ImmigrationProject, DrawingEndsWhenNoRowIsPresentInBothYears) {
  ImmigrationFixture f;
  PopulationStore& p = f.job().population;
  for (int r = 1; r <= 8; ++r) p.age(r, 6) = 0;  // nobody goes on into column 6
  CrossSectionWork work;
  std::int32_t row_count = 8;
  IMMIGRATION_PROJECT(f.job(), work, 6, row_count);
  EXPECT_EQ(row_count, 8);
  EXPECT_EQ(f.t.out.str(), "evolving cross-section: donor draws ended at their bound in 2012\n");
}

TEST(ImmigrationProject, CoveredYearOnlyRefreshesTheArrivals) {
  ImmigrationFixture f;
  PopulationStore& p = f.job().population;
  f.job().settings.evolving_cross_section_year = 2012;
  p.immig_age(3) = 24;  // row 3 arrived in 2012 as a copy of row 7
  p.donor(3) = 7;
  p.w(3, 6) = -1;
  p.w2(7, 6) = 0;  // the donor's total of the year, not yet worked out
  p.immig_age(4) = 24;  // row 4 names a donor the store does not hold
  p.donor(4) = 99;
  p.w(4, 6) = -1;
  CrossSectionWork work;
  std::int32_t row_count = 8;
  IMMIGRATION_PROJECT(f.job(), work, 6, row_count);
  EXPECT_EQ(row_count, 8);
  EXPECT_EQ(p.w(3, 6), 70.0);
  EXPECT_EQ(p.w2(3, 6), 70.0);
  EXPECT_EQ(p.w(2, 6), 20.0);
  EXPECT_EQ(p.w(4, 6), -1.0);
}

}  // namespace
