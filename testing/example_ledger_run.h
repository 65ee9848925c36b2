#pragma once
// The bundled UK job run once per test program in each sweep, with its
// population saved in the stream form, and the wealth ledger of the run with
// the checks that stand beside it: net income from its parts, the pension
// pots' growth, and the year-0 line against the starting records.

#include <string>
#include <vector>

#include "testing/starting_money.h"
#include "testing/wealth_ledger.h"

struct LedgerRun {
  bool period_by_period = true;
  int status = -1;
  std::string console;
  std::vector<std::string> unfollowed;
  LedgerTerms terms;
  PotTerms pot_terms;
  std::vector<LedgerYear> ledger;
  CheckTally net_income;
  CheckTally pots;
  StartingMoney starting;
};

// EconomyOptions element 66 as the example sets it (1: families and migration
// year by year) and at 0 (one sweep over every year); each run once.
const LedgerRun& period_by_period_run();
const LedgerRun& single_sweep_run();

// The example with children explicit and bequests on (EconomyOptions element
// 50, which asks for explicit children): the dead leave their wealth to heirs
// as inheritances. Run once, period by period.
const LedgerRun& bequests_run();
