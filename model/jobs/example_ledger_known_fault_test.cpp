// A fault of the money the wealth ledger finds, not mended yet (the program is
// labelled known_fault, which scripts/test.sh leaves out unless asked): with
// bequests on, an heir who is a partner's row the year its inheritance falls
// due never receives it, as the unit's step adds the inheritances of its
// reference adult's row alone. On the example with children explicit and
// bequests on, some heirs are partners that year.

#include <gtest/gtest.h>

#include "testing/example_ledger_run.h"

namespace {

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
