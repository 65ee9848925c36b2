// The wealth ledger of the bundled UK job (examples/uk) over its whole run,
// in the period-by-period sweep the job asks for (EconomyOptions element 66:
// families and migration year by year) and in the single sweep over every
// year (element 66 at 0). The population is saved in the stream form so that
// the ledger reads exact reals: for every year, every unit's wealth next year
// is its resources at the end of the year; a marriage's couple holds both
// adults' resources; a separation's two units hold the unit's; a partner's
// death leaves the unit's resources to the survivor; the dead and emigrants
// leave with theirs (a partner emigrating at a break-up with its share by
// the parting rule); entrants and immigrants arrive with what their records
// give, their total wealth their own; a unit taking its workplace pension
// has its lump sum to add to its resources that year. The flows of each year
// add up to the change in total wealth within a penny a unit.
//
// The ledger's last flow, the consumption beyond a unit's resources (the
// bound at 0 giving money, or a last year spent beyond what the unit has), is
// nothing: no unit ends a year, the last year held included, with less than
// nothing (the example's wealth grids start at 0).
//
// The ledger re-adds the budget; beside it, net income is its saved parts in
// every unit-year, every pot before its take-up grows at the job's return
// plus its contributions, and the first year holds what the starting records
// give. The example with bequests on (children explicit) exercises
// inheritances.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>

#include "testing/example_ledger_run.h"

namespace {

void expect_flows_add_up(const LedgerRun& run) {
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(run.unfollowed.empty())
      << "the saved set holds stocks the ledger does not follow: " << run.unfollowed.front();
  const std::string table = ledger_table(run.ledger);
  for (const LedgerYear& e : run.ledger) {
    if (e.last) continue;
    SCOPED_TRACE("year " + std::to_string(e.year) + "\n" + table);
    // The flows add up to the change in total wealth.
    EXPECT_LE(std::fabs(e.closing - e.opening - e.named_flows()), 0.01 * e.units);
    for (int k = 0; k < static_cast<int>(Movement::kCount); ++k)
      EXPECT_EQ(e.conserved[k], e.count[k])
          << e.count[k] - e.conserved[k] << " " << movement_name(static_cast<Movement>(k))
          << " movements do not hold the resources they came from (residual " << e.residual[k]
          << ")";
    EXPECT_EQ(e.count[static_cast<int>(Movement::kOther)], 0) << "movements of no known kind";
    EXPECT_EQ(e.arrivals_without_their_total, 0) << "arrivals without their own total wealth";
    EXPECT_EQ(e.immigrants_unlike_their_donor, 0) << "immigrants without their donor's wealth";
    if (run.terms.bequests) {
      // Each estate shared out once: what is inherited next year is the
      // estates less those left without an heir, below the threshold of a
      // bequest or lost to heirs' rows without a free slot.
      EXPECT_EQ(e.inheritances_without_an_estate_count, 0)
          << e.inheritances_without_an_estate << " inherited beyond the estates";
      EXPECT_NEAR(e.inheritances, -e.estates + e.estates_without_an_heir +
                                      e.estates_below_the_threshold + e.shares_lost_to_full_rows,
                  0.01 * (e.estates_bequeathed + 1))
          << "estates " << -e.estates << ", without an heir " << -e.estates_without_an_heir
          << ", below the threshold " << -e.estates_below_the_threshold
          << ", lost to full rows " << -e.shares_lost_to_full_rows;
    }
  }
}

void expect_every_kind_of_movement(const LedgerRun& run) {
  const std::string table = ledger_table(run.ledger);
  // The run holds every kind of movement it checks.
  int marriages = 0, separations = 0, break_ups = 0;
  double arrivals = 0.0, estates = 0.0, emigrants = 0.0;
  int immigrants = 0;
  for (const LedgerYear& e : run.ledger) {
    marriages += e.count[static_cast<int>(Movement::kMarriage)];
    separations += e.count[static_cast<int>(Movement::kSeparation)];
    break_ups += e.count[static_cast<int>(Movement::kBreakUp)];
    arrivals += e.arrivals;
    estates += e.estates;
    emigrants += e.emigrants;
    immigrants += e.immigrants;
  }
  EXPECT_GT(marriages, 50) << table;
  EXPECT_GT(separations, 10) << table;
  EXPECT_GT(break_ups, 50) << table;
  EXPECT_LT(estates, 0.0) << table;
  // Pensions are taken, at the receipt age and at a marriage to an adult in
  // receipt, and their lump sums reach free wealth.
  int taking_pensions = 0;
  double lump_sums = 0.0;
  for (const LedgerYear& e : run.ledger) {
    if (e.last) continue;
    taking_pensions += e.units_taking_pensions;
    lump_sums += e.lump_sums;
  }
  EXPECT_GT(taking_pensions, 50) << table;
  EXPECT_GT(lump_sums, 0.0) << table;
  if (run.period_by_period) {
    int emigrant_break_ups = 0;
    for (const LedgerYear& e : run.ledger) emigrant_break_ups += e.emigrant_break_ups;
    EXPECT_GT(arrivals, 0.0) << table;
    EXPECT_LT(emigrants, 0.0) << table;
    EXPECT_GT(immigrants, 50) << table;
    EXPECT_GT(emigrant_break_ups, 0) << table;
  }
  std::cout << (run.period_by_period ? "period by period\n" : "single sweep\n") << table;
}

void expect_ledger_balances(const LedgerRun& run) {
  expect_flows_add_up(run);
  expect_every_kind_of_movement(run);
}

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

// Net income is its saved parts in every unit-year, and every pot before its
// take-up grows at the job's return plus its contributions.
void expect_net_income_and_pots_from_their_parts(const LedgerRun& run) {
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.net_income.failing, 0)
      << run.net_income.failing << " of " << run.net_income.checked
      << " unit-years have a net income that is not its parts, by up to "
      << run.net_income.largest << " a week; first: " << run.net_income.first;
  EXPECT_GT(run.net_income.checked, 10000);
  EXPECT_EQ(run.pots.failing, 0) << run.pots.failing << " of " << run.pots.checked
                                 << " pot-years do not grow at the job's return "
                                 << run.pot_terms.occupational_return << ", by up to "
                                 << run.pots.largest << "; first: " << run.pots.first;
  EXPECT_GT(run.pots.checked, 10000);
  // The return on wealth: investment income is the workbook's safe return
  // of the year on the share of free wealth that is not the home.
  EXPECT_EQ(run.returns.income.failing, 0)
      << run.returns.income.failing << " of " << run.returns.income.checked
      << " unit-years do not earn the safe return on their wealth, by up to "
      << run.returns.income.largest << " a week; first: " << run.returns.income.first;
  EXPECT_GT(run.returns.income.checked, 10000);
  EXPECT_EQ(run.returns.in_debt, 0);
  // A partner's row repeats its unit's money every year.
  EXPECT_EQ(run.partner_rows.failing, 0)
      << run.partner_rows.failing << " of " << run.partner_rows.checked
      << " partner rows do not repeat their unit's money, by up to " << run.partner_rows.largest
      << "; first: " << run.partner_rows.first;
  EXPECT_GT(run.partner_rows.checked, 1000);
  std::cout << run.net_income.checked << " unit-years of net income and " << run.pots.checked
            << " pot-years checked\n";
}

// Where a couple parts, a survivor holds the couple's pension items times
// the survivor's share, and at a separation the reference adult keeps its
// shares of wealth and pensions and the partner takes the rest.
void expect_partings_share_the_couples_money(const LedgerRun& run, int survivors,
                                             int separations) {
  ASSERT_EQ(run.status, 0) << run.console;
  const PartingTally& t = run.partings;
  EXPECT_EQ(t.survivors.failing, 0)
      << t.survivors.failing << " of " << t.survivors.checked
      << " survivors' pension items are not the couple's times "
      << run.parting_terms.survivor_share << ", by up to " << t.survivors.largest
      << "; first: " << t.survivors.first;
  EXPECT_EQ(t.separations.failing, 0)
      << t.separations.failing << " of " << t.separations.checked
      << " separations' items are not shared " << run.parting_terms.wealth_kept << " (wealth) and "
      << run.parting_terms.pensions_kept << " (pensions), by up to " << t.separations.largest
      << "; first: " << t.separations.first;
  EXPECT_GE(t.survivors_with_pensions, survivors);
  EXPECT_GE(t.separations_with_pensions, separations);
  std::cout << t.survivors.checked << " survivors' items (" << t.survivors_with_pensions
            << " survivors with pensions, " << t.converted << " converted), "
            << t.separations.checked << " separations' items (" << t.separations_with_pensions
            << " with pensions) checked, " << t.left_out << " partings in a year of take-up "
            << "left out\n";
}

TEST(ExampleWealthLedger, PartingsShareTheCouplesMoneyPeriodByPeriod) {
  expect_partings_share_the_couples_money(period_by_period_run(), 20, 5);
}

TEST(ExampleWealthLedger, PartingsShareTheCouplesMoneyInOneSweep) {
  expect_partings_share_the_couples_money(single_sweep_run(), 20, 5);
}

TEST(ExampleWealthLedger, NetIncomeAndPotsFromTheirPartsPeriodByPeriod) {
  expect_net_income_and_pots_from_their_parts(period_by_period_run());
}

TEST(ExampleWealthLedger, NetIncomeAndPotsFromTheirPartsInOneSweep) {
  expect_net_income_and_pots_from_their_parts(single_sweep_run());
}

// With bequests on (children explicit) the dead leave their wealth to heirs,
// who receive it as inheritances on their units' reference rows, also an
// heir who is a partner's row the year its inheritance falls due; each
// estate is shared out once, an estate without an heir booked as such; the
// ledger holds. Whether some heir is a partner's row rests on the draws, so
// that path is held by fixtures of its own (the ledger's and
// UnitPeriodStep.ForwardBranchAddsThePartnersInheritanceToTheUnitsWealth) and
// the run prints what partners inherited.
TEST(ExampleWealthLedger, InheritancesReachTheHeirsWithBequestsOn) {
  const LedgerRun& run = bequests_run();
  expect_flows_add_up(run);
  expect_no_unit_beyond_its_resources(run);
  expect_net_income_and_pots_from_their_parts(run);
  double inheritances = 0.0, of_partners = 0.0;
  for (const LedgerYear& e : run.ledger) {
    inheritances += e.inheritances;
    of_partners += e.inheritances_of_partners;
  }
  EXPECT_GT(inheritances, 0.0) << ledger_table(run.ledger);
  std::cout << "bequests on: " << inheritances << " inherited, " << of_partners
            << " of it by partners' rows\n"
            << ledger_table(run.ledger);
}

// The year-0 line: the first year's units hold the money that the starting
// records give them, read as the model reads the records (a couple's money
// from its reference adult's record), nothing the records hold is left on a
// record the model does not read, and a partner's row repeats its unit's
// money in the first year as in every later one.
TEST(ExampleWealthLedger, TheFirstYearHoldsTheStartingRecordsMoney) {
  const LedgerRun& run = period_by_period_run();
  ASSERT_EQ(run.status, 0) << run.console;
  std::cout << starting_money_text(run.starting) << "\n";
  EXPECT_GT(run.starting.units, 2000);
  EXPECT_GT(run.starting.couples, 500);
  EXPECT_TRUE(run.starting.holds()) << starting_money_text(run.starting);
  EXPECT_NEAR(run.starting.first_year_money,
              run.starting.records_money + run.starting.debts_raised - run.starting.wealth_cut,
              0.01 * run.starting.units)
      << starting_money_text(run.starting);
}

TEST(ExampleWealthLedger, FlowsAddUpYearByYearPeriodByPeriod) {
  expect_ledger_balances(period_by_period_run());
}

TEST(ExampleWealthLedger, FlowsAddUpYearByYearInOneSweep) {
  expect_ledger_balances(single_sweep_run());
}

TEST(ExampleWealthLedger, NoUnitEndsAYearBeyondItsResourcesPeriodByPeriod) {
  expect_no_unit_beyond_its_resources(period_by_period_run());
}

TEST(ExampleWealthLedger, NoUnitEndsAYearBeyondItsResourcesInOneSweep) {
  expect_no_unit_beyond_its_resources(single_sweep_run());
}

}  // namespace
