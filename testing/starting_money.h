#pragma once
// The year-0 line of the wealth ledger: the money the first year's units hold
// against the money the starting records (starting_pop.dat) give them, read
// as the model reads the records. A couple's money is its reference adult's
// record's: the model names the reference adult of each couple (equal `ret`:
// the higher `humcap`, the later record on a tie; else the retired one) and
// takes no amount from the other record; a couple at the couple age bound is
// split into two singles, the partner record taking a share of the first
// record's amounts in place of its own. The line asks that nothing the
// records hold is dropped on that reading (the two records of a couple carry
// the same unit amounts), that each unit holds its reference record's money
// in the first year, and that a partner's row repeats it there as in every
// later year.
//
// Followed: wealth (field 9, annual, brought within the bounds of wealth at
// the record's age as the model brings it: the line states the money that
// the raised debts added and the cut wealth took away, so that the records'
// money is what they give before the bounds) and the private pension values (fields 23 and 24, at
// SimulationFrameOptions element 35), in the prices of the model. A couple
// the first year holds as two singles was parted when its family history was
// matched: one row keeps the share a parting leaves (ExpectationOptions
// elements 16, 20 and 22) of the couple's money and the other the rest.
// Records holding what the line does not follow (a state second-tier pension
// value, savings, business wealth, an insurance balance, a defined-benefit
// accrual share) are refused.

#include <map>
#include <string>
#include <vector>

#include "testing/wealth_ledger.h"

struct StartingRecordTerms {
  std::vector<std::vector<double>> records;     // the fields of each record, field k at [k - 1]
  double price_factor = 1.0;                    // the model's price index over the data year's
  double pension_scale = 1.0;                   // SimulationFrameOptions element 35
  double weight_per_copy = 1.0;                 // SimulationFrameOptions element 1
  int population_size = 0;                      // the rows the replication may fill
  bool adults_explicit = false;                 // ModelOptions element 18
  int couple_age_bound = 0;                     // DemographicOptions element 1, rounded
  bool occupational = false, personal = false;  // ModelOptions elements 11 and 26
  // The upper bound of wealth at each age (annual money, by age), as the
  // model bounds a record's wealth; an age without a bound has none.
  std::map<int, double> wealth_bound;
  // The lower bound of wealth at each age (annual money, by age), to which
  // the model raises a record's debt; an age without one has none.
  std::map<int, double> wealth_floor;
  // The shares the first record of a couple split at the age bound keeps
  // (ExpectationOptions elements 16, 20 and 22).
  double wealth_kept = 1.0, occupational_kept = 1.0, personal_kept = 1.0;
};

struct StartingMoney {
  int units = 0;    // units of the first year from the records
  int couples = 0;  // couples among the records
  // Couples whose two records disagree on the unit's money, and the money on
  // the records the model does not read.
  int couples_whose_records_differ = 0;
  double money_left_on_partner_records = 0.0;
  int units_unlike_their_records = 0;      // the reference row's money is not its record's
  int partner_rows_unlike_their_unit = 0;  // a partner's row does not repeat the unit's money
  int units_with_another_reference = 0;    // the reference row is not the one the records name
  double records_money = 0.0;     // the units' money by the records, as the model reads them, before the bounds
  double debts_raised = 0.0;      // what the bounds of wealth added to it (debts raised to the lower bound)
  double wealth_cut = 0.0;        // what they took away (wealth cut at the upper bound)
  double first_year_money = 0.0;  // the units' money on their reference rows in the first year
  std::string first_fault;

  bool holds() const {
    return couples_whose_records_differ == 0 && units_unlike_their_records == 0 &&
           partner_rows_unlike_their_unit == 0 && units_with_another_reference == 0;
  }
};

StartingMoney starting_money(const SavedStreamPopulation& set, const StartingRecordTerms& terms);

// The line as one text, for a test's message.
std::string starting_money_text(const StartingMoney& line);
