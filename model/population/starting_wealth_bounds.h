#pragma once
// A starting record's wealth is brought within the state grid's bounds of its
// age: a debt below the lower bound (the lower bound of resources, column 11
// of the age schedules) is raised to it, and wealth above the grid's upper
// bound is cut to it. Either changes the money the first year holds against
// what starting_pop.dat gives, so the initialisation says so, once for the
// raised debts and once for the cut wealth, with the count of records, the
// money changed and the first records, and logs each for the warnings
// report.
//
// The money is a unit's: a couple's comes from its reference adult's record
// (the partner's row repeats it), and a couple split at the age bound shares
// the first record's change as it shares its wealth. Amounts are annual, in
// the model's prices, as the records give them.

#include <string>
#include <vector>

#include "core/job.h"

inline constexpr int kRaisedDebtWarning = 216;
inline constexpr int kCutWealthWarning = 217;

// Records are named in a warning up to this many.
inline constexpr int kBoundedWealthRecordsNamed = 5;

struct BoundedStartingWealth {
  int records = 0;             // records whose own wealth was out of the bounds
  int units = 0;               // units whose money changed
  double money = 0.0;          // annual money the bounds added (raised) or took away (cut), 0 or more
  std::vector<int> first;      // the first of those records
};

struct BoundedStartingWealthFound {
  BoundedStartingWealth raised, cut;
};

// `own` is each record's weekly change of wealth by the bounds (above 0
// raised, below 0 cut), `unit` the same after the couples were settled: the
// change of the money each row's unit reads from it. Rows 1..record_count
// hold the records in file order, with their units settled.
BoundedStartingWealthFound find_bounded_starting_wealth(const Job& job, const Vec1<double>& own,
                                                        const Vec1<double>& unit, int record_count);

// The lines after a warning's own: the file, the counts, the money, the
// first records. `raised` picks the wording.
std::string bounded_wealth_detail(const BoundedStartingWealth& found, bool raised, const std::string& file);

// Prints and logs each warning that has records.
void warn_of_bounded_starting_wealth(Job& job, const BoundedStartingWealthFound& found, const std::string& file);
