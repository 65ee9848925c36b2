#pragma once
// A couple's unit takes its money from one of its two starting records (the
// reference adult's, or, for a couple split at the age bound, the record met
// first), never from their sum: the other record's amounts are not read.
// Records that disagree on such an amount are most often prepared adult by
// adult, so the load says so once, with the count of couples, the fields and
// the first couples, and logs it for the warnings report. The fields are those
// of starting_money_fields.h.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/job.h"
#include "population/starting_pop_records.h"

inline constexpr int kCoupleMoneyWarning = 215;

// Couples are named in the warning up to this many.
inline constexpr int kCoupleMoneyCouplesNamed = 5;

struct CoupleMoneyDifferences {
  int couples = 0;                          // couples whose two records differ
  std::vector<int> fields;                  // fields that differ in any of them, rising
  std::vector<std::pair<int, int>> first;   // record numbers of the first couples
};

// Couples as the initialisation pairs them (field 5 above 1.1 and the nearest
// record of the same unit, field 2), each once, when adults are explicit
// (ModelOptions element 18). A record whose partner is not among the records
// is passed over: the initialisation stops on it.
CoupleMoneyDifferences find_couple_money_differences(const Job& job,
                                                     std::span<const StartingRecord> records);

// The lines that follow the warning's own: the file, the count, the fields
// and the first couples.
std::string couple_money_detail(const CoupleMoneyDifferences& found, const std::string& file);

// Prints the warning and logs it when any couple's records differ.
void warn_of_couple_money_differences(Job& job, std::span<const StartingRecord> records,
                                      const std::string& file);
