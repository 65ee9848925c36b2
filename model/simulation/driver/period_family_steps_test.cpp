#include "simulation/driver/period_family_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/driver/simulation_driver_testing.h"
#include "testing/fatal_lines.h"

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

}  // namespace
