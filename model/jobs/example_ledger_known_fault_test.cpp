// Faults of the money the wealth ledger finds, not mended yet (the program is
// labelled known_fault, which scripts/test.sh leaves out unless asked).
//
// The year-0 line of the bundled UK job (examples/uk): the first year's units
// hold the money that the starting records give them, read as the model reads
// the records (a couple's money from its reference adult's record), nothing
// the records hold is left on a record the model does not read, and a
// partner's row repeats its unit's money in the first year as in every later
// one. The example's partner records hold the partner's own money, which the
// reading drops, and its first year's partner rows show their own records.
//
// With bequests on, an heir who is a partner's row the year its inheritance
// falls due never receives it: the unit's step adds the inheritances of its
// reference adult's row alone.

#include <gtest/gtest.h>

#include <iostream>

#include "testing/example_ledger_run.h"

namespace {

TEST(ExampleLedgerKnownFault, TheFirstYearHoldsTheStartingRecordsMoney) {
  const LedgerRun& run = period_by_period_run();
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_GT(run.starting.units, 2000);
  EXPECT_GT(run.starting.couples, 500);
  std::cout << starting_money_text(run.starting) << "\n";
  EXPECT_TRUE(run.starting.holds()) << starting_money_text(run.starting);
  EXPECT_NEAR(run.starting.first_year_money, run.starting.records_money,
              0.01 * run.starting.units)
      << starting_money_text(run.starting);
}

TEST(ExampleLedgerKnownFault, EveryHeirReceivesItsInheritanceWithBequestsOn) {
  const LedgerRun& run = bequests_run();
  ASSERT_EQ(run.status, 0) << run.console;
  double received = 0.0, unreceived = 0.0;
  for (const LedgerYear& e : run.ledger) {
    received += e.inheritances;
    unreceived += e.inheritances_unreceived;
  }
  EXPECT_GT(received + unreceived, 0.0);
  EXPECT_EQ(unreceived, 0.0) << "of " << received + unreceived
                             << " inherited, left on partners' rows:\n"
                             << ledger_table(run.ledger);
}

}  // namespace
