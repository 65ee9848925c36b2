/*
 * Groups the records by benefit unit and stops at the first unit that is neither one single adult
 * nor a matching couple. Units are judged in the order in which their first records appear, by
 * size first and then by the number of adults on their records. A failed test builds a message
 * with record numbers, person numbers and field values and ends the run, so the code after it can
 * rely on what was tested.
 */
#include "population/starting_couple_structure.h"

#include <cstddef>
#include <map>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

namespace {

double field_of(std::span<const StartingRecord> records, int record, int field) {
  return records[static_cast<std::size_t>(record - 1)][static_cast<std::size_t>(field - 1)];
}

bool couple_record(std::span<const StartingRecord> records, int record) {
  // A value of 2 makes a couple's record and 1 a single adult's; the search for money differences
  // uses the same limit of 1.1.
  return field_of(records, record, 5) > 1.1;
}

// "records 4 and 9 (persons 4 and 9)", "records 1, 2 and 3 (persons ...)".
std::string records_text(std::span<const StartingRecord> records, const std::vector<int>& members) {
  std::string numbers, persons;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const char* joint = k == 0 ? "" : k + 1 == members.size() ? " and " : ", ";
    numbers += joint + std::to_string(members[k]);
    persons += joint + format("%g", field_of(records, members[k], 1));
  }
  return "records " + numbers + " (persons " + persons + ")";
}

// The caller's code carries on as if this never returns: a unit of three records must not fall
// through to the tests for one or two.
[[noreturn]] void stop_at_unit(const std::string& file, const std::string& what, const std::string& expected) {
  fatal_stop({"problem loading in data for reference population cross-section",
              "please check data and re-start model", file + ": " + what, expected});
}

}  // namespace

void check_starting_couple_structure(const Job& job, std::span<const StartingRecord> records,
                                     const std::string& file) {
  if (!(job.options.ModelOptions(18) > 0.1)) return;
  const int count = static_cast<int>(records.size());
  // The records of each unit, in record order; units in order of their
  // first record.
  std::map<long long, std::vector<int>> by_unit;
  // The map sorts by unit number, so this list keeps the order of the file. With units 7, 7 and 3
  // in the file, unit 7 is judged first.
  std::vector<long long> order;
  for (int record = 1; record <= count; ++record) {
    const long long unit = nint(field_of(records, record, 2));
    std::vector<int>& members = by_unit[unit];
    // An empty list means the lookup above has just created it, so the unit is new.
    if (members.empty()) order.push_back(unit);
    members.push_back(record);
  }
  // The number of records read goes into the message because a partner may stand further down the
  // file than the reading went.
  const std::string read = std::to_string(count);
  for (const long long unit : order) {
    const std::vector<int>& members = by_unit[unit];
    const std::string unit_text = "benefit unit " + std::to_string(unit) + " (field 2)";
    if (members.size() > 2)
      stop_at_unit(file, records_text(records, members) + " share " + unit_text,
                   "expected one record of a single adult, or the two records of a couple, to a unit");
    const int first = members.front();
    if (members.size() == 1) {
      if (!couple_record(records, first)) continue;
      stop_at_unit(file,
                   "record " + std::to_string(first) + " (person " + format("%g", field_of(records, first, 1)) +
                       ") gives " + format("%g", field_of(records, first, 5)) + " adults (field 5), but no other of the " +
                       read + " records read shares its " + unit_text,
                   "expected both records of each couple among the records read: the first " + read +
                       " of starting_pop.dat (element 9 of the job_settings row)");
    }
    const int second = members.back();
    // Exactly two records are left here. Both must give a couple; neither doing so and only one
    // doing so have messages of their own.
    const bool a = couple_record(records, first), b = couple_record(records, second);
    if (a && b) continue;
    const std::string adults = format("%g", field_of(records, first, 5)) + " and " +
                               format("%g", field_of(records, second, 5));
    if (!a && !b)
      stop_at_unit(file, records_text(records, members) + " share " + unit_text +
                             ", but field 5 gives each of them one adult (" + adults + ")",
                   "expected a unit of its own for each single adult, or 2 adults on both records of a couple");
    stop_at_unit(file, records_text(records, members) + " share " + unit_text +
                           " but disagree on the number of adults (field 5): " + adults,
                 "expected 2 adults on both records of a couple, or a unit of its own for each single adult");
  }
}
