// The wealth ledger's flow of consumption beyond resources on the bundled UK
// job, in both sweeps: no unit ends a year, the last year held included,
// with less than nothing (the example's wealth grids start at 0), so the
// bound at 0 gives no unit money and no year's spending is paid for by
// money the unit does not have. A program of its own, labelled known_fault
// while the last year of a run spends beyond what its units have.

#include <gtest/gtest.h>

#include <string>

#include "testing/example_ledger_run.h"

namespace {

void expect_no_unit_beyond_its_resources(const LedgerRun& run) {
  ASSERT_EQ(run.status, 0) << run.console;
  const std::string table = ledger_table(run.ledger);
  for (const LedgerYear& e : run.ledger) {
    EXPECT_EQ(e.units_beyond_resources, 0)
        << e.year << ": " << e.units_beyond_resources << " units end the year short by "
        << -e.shortfall << " in all\n"
        << table;
    if (!e.last) {
      EXPECT_EQ(e.beyond_resources, 0.0) << e.year << "\n" << table;
    }
  }
}

TEST(ExampleWealthLedger, NoUnitEndsAYearBeyondItsResourcesPeriodByPeriod) {
  expect_no_unit_beyond_its_resources(period_by_period_run());
}

TEST(ExampleWealthLedger, NoUnitEndsAYearBeyondItsResourcesInOneSweep) {
  expect_no_unit_beyond_its_resources(single_sweep_run());
}

}  // namespace
