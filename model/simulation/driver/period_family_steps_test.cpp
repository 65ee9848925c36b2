#include "simulation/driver/period_family_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulation/driver/simulation_driver_testing.h"
#include "testing/fatal_lines.h"
#include "testing/thread_count.h"

namespace {

// The driver's test job with spouse links and, in year column 3, every row
// present in a unit of its own except: rows 1 and 2 a couple without links,
// and row 5 absent but recorded in row 4's unit.
struct CoupleJob : DriverTestJob {
  CoupleJob() {
    PopulationStore& p = job.population;
    p.spouse_link.allocate(kRows, kYears);
    for (int r = 1; r <= kRows; ++r) p.age(r, 3) = 30;
    p.ben_unit(2, 3) = 1;
    p.age(5, 3) = 0.4;
    p.ben_unit(5, 3) = 4;
  }
};

TEST(PeriodFamilySteps, SpouseRecordsLinkEveryCoupleOfTheNextYearBothWays) {
  CoupleJob t;
  PopulationStore& p = t.job.population;
  p.age(6, 3) = 25;
  p.ben_unit(6, 3) = 3;  // row 6 joins row 3, beyond the rows in use
  p.spouse_link(4, 3) = 5;  // a link to an absent row is left as it is
  preallocate_spouse_records(t.job, 2);
  const std::vector<std::int32_t> expected = {2, 1, 6, 5, 0, 3};
  for (int r = 1; r <= DriverTestJob::kRows; ++r)
    EXPECT_EQ(p.spouse_link(r, 3), expected[r - 1]) << "row " << r;
  for (int r = 1; r <= DriverTestJob::kRows; ++r) EXPECT_EQ(p.spouse_link(r, 2), 0);

  preallocate_spouse_records(t.job, 4);  // no year after the last: nothing
  p.spouse_link.release();
  preallocate_spouse_records(t.job, 2);  // adults not explicit: nothing
}

TEST(PeriodFamilySteps, SpouseRecordsRefuseAUnitOfThreeAdults) {
  CoupleJob t;
  t.job.population.ben_unit(3, 3) = 1;
  EXPECT_EQ(fatal_lines([&] { preallocate_spouse_records(t.job, 2); }),
            (std::vector<std::string>{
                "benefit unit 1 holds 3 adults in year column 3 (rows 1, 2, 3)",
                "expected at most two adults in a benefit unit", "please contact TOVEK for support"}));
}

// A store of many rows whose unit identifiers are spread far apart, so that
// units meet in the grouping tables: every pair of present rows of one unit is
// linked and nothing else, as found by comparing every two rows, at 1 and 8
// threads (the identifiers split among the threads).
struct ManyUnitsJob : DriverTestJob {
  static constexpr int kManyRows = 301;
  explicit ManyUnitsJob(long long spread) {
    PopulationStore& p = job.population;
    p.age.allocate(kManyRows, kYears);
    p.ben_unit.allocate(kManyRows, kYears);
    p.spouse_link.allocate(kManyRows, kYears);
    for (int r = 1; r <= kManyRows; ++r) {
      // Rows r and kManyRows + 1 - r share a unit; every seventh row is absent,
      // every fifth alone in a unit of its own.
      const int pair = std::min(r, kManyRows + 1 - r);
      const long long unit = r % 5 == 0 ? spread * (1000 + r) : spread * pair + 3;
      p.ben_unit(r, 3) = static_cast<double>(unit);
      p.age(r, 3) = r % 7 == 0 ? 0.2 : 40.0;
    }
  }
};

TEST(PeriodFamilySteps, SpouseRecordsLinkThePresentRowsOfEachUnitWhateverTheIdentifiers) {
  const long long spreads[] = {1, 1LL << 20, 1LL << 33, 999983};
  for (const int threads : {1, 8}) {
    ScopedThreadCount count(threads);
    for (const long long spread : spreads) {
      ManyUnitsJob t(spread);
      PopulationStore& p = t.job.population;
      preallocate_spouse_records(t.job, 2);
      int couples = 0;
      for (int r = 1; r <= ManyUnitsJob::kManyRows; ++r) {
        int expected = 0;
        for (int q = 1; q <= ManyUnitsJob::kManyRows; ++q)
          if (q != r && p.age(r, 3) > 0.5 && p.age(q, 3) > 0.5 && p.ben_unit(q, 3) == p.ben_unit(r, 3))
            expected = q;
        couples += expected > 0;
        EXPECT_EQ(p.spouse_link(r, 3), expected)
            << threads << " threads, spread " << spread << " row " << r;
      }
      EXPECT_GT(couples, 100) << "spread " << spread;
    }
  }
}

// The lowest crowded unit is named whichever part of the identifiers holds it
// (90, 40 and 41 fall in three different parts at 8 threads).
TEST(PeriodFamilySteps, SpouseRecordsNameTheLowestUnitOfMoreThanTwoAdults) {
  for (const int threads : {1, 8})
    for (const long long low : {40, 41}) {
      ScopedThreadCount count(threads);
      ManyUnitsJob t(1LL << 33);
      PopulationStore& p = t.job.population;
      for (const int r : {1, 2, 3}) p.ben_unit(r, 3) = 90;
      for (const int r : {10, 20, 30, 40}) p.ben_unit(r, 3) = static_cast<double>(low);
      p.ben_unit(50, 3) = static_cast<double>(low);
      p.age(50, 3) = 0.3;  // absent: not counted
      EXPECT_EQ(fatal_lines([&] { preallocate_spouse_records(t.job, 2); }),
                (std::vector<std::string>{
                    "benefit unit " + std::to_string(low) +
                        " holds 4 adults in year column 3 (rows 10, 20, 30, 40)",
                    "expected at most two adults in a benefit unit",
                    "please contact TOVEK for support"}))
          << threads << " threads";
    }
}

}  // namespace
