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
  ReturnTally returns;
  CheckTally partner_rows;
  PartingTerms parting_terms;
  PartingTally partings;
  StartingMoney starting;
};

// Each run sets the shares of a parting and the survivor's share of the
// couple's pension items (ExpectationOptions elements 16, 20, 29 and 22) to
// values of its own, neither 0 nor 1 and unlike each other, and the
// personal pot's return (PensionOptions element 36) apart from the
// occupational pot's (element 180), so that a share or a return taken for
// another shows.
inline constexpr double kLedgerWealthKept = 0.6, kLedgerPensionsKept = 0.7,
                        kLedgerIsaKept = 0.55, kLedgerSurvivorShare = 0.8,
                        kLedgerPersonalReturn = 0.035;

// EconomyOptions element 66 as the example sets it (1: families and migration
// year by year) and at 0 (one sweep over every year); each run once.
const LedgerRun& period_by_period_run();
const LedgerRun& single_sweep_run();

// The example with children explicit and bequests on (EconomyOptions element
// 50, which asks for explicit children): the dead leave their wealth to heirs
// as inheritances. Run once, period by period.
const LedgerRun& bequests_run();
