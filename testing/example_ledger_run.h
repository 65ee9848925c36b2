#pragma once
// The bundled UK job run once per test program in each sweep, with its
// population saved in the stream form, and the wealth ledger of the run.

#include <string>
#include <vector>

#include "testing/wealth_ledger.h"

struct LedgerRun {
  bool period_by_period = true;
  int status = -1;
  std::string console;
  std::vector<std::string> unfollowed;
  PensionTakeUpTerms pensions;
  std::vector<LedgerYear> ledger;
};

// EconomyOptions element 66 as the example sets it (1: families and migration
// year by year) and at 0 (one sweep over every year); each run once.
const LedgerRun& period_by_period_run();
const LedgerRun& single_sweep_run();
