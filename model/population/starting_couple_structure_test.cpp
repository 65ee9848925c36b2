/*
 * Checks the load-time test of benefit units against one sound set of records and variants of it
 * that each break one rule. A variant is made by dropping, adding or changing a single record, and
 * the full text of the stop is compared, so record numbers, person numbers and adult counts are
 * all covered. One more test turns explicit adults off and expects a broken set to pass.
 */
#include "population/starting_couple_structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "population/starting_population_test_job.h"
#include "testing/fatal_lines.h"

namespace {

// A record of person `person` in unit `unit` with `adults` adults (field 5).
StartingRecord record(int person, int unit, double adults) {
  // The array counts from 0, so r[0] is field 1 and r[4] is field 5; fields not set here stay 0.
  StartingRecord r{};
  r[0] = person;
  r[1] = unit;
  r[2] = 40;
  r[4] = adults;
  return r;
}

// Records 1-2 a couple, 3 single, 4 and 6 a couple apart, 5 single.
std::vector<StartingRecord> sound_records() {
  return {record(1, 1, 2), record(2, 1, 2), record(3, 3, 1), record(4, 4, 2),
          record(5, 5, 1), record(6, 4, 2)};
}

TEST(StartingCoupleStructure, SoundUnitsPassAndEachFaultStopsNamingTheRecordsAndFields) {
  const std::string file = "\"x/starting_pop.dat\"";
  struct Case {
    const char* name;
    std::vector<StartingRecord> records;
    std::vector<std::string> lines;  // after the two heading lines; empty: no stop
  };
  std::vector<StartingRecord> lone = sound_records();
  // Unit 4 is left with record 4 alone, which still gives 2 adults, and the message counts 5
  // records read.
  lone.pop_back();  // record 4's partner is not read
  std::vector<StartingRecord> three = sound_records();
  three.push_back(record(7, 1, 2));
  std::vector<StartingRecord> two_singles = sound_records();
  // Record 5 moves into unit 3 beside record 3; both give one adult.
  two_singles[4] = record(5, 3, 1);
  std::vector<StartingRecord> disagree = sound_records();
  // Index 5 is record 6, the later of its couple. The variant below changes record 1, the earlier
  // of its own, because the message gives the adults in record order: 2 and 1 here, 1 and 2 there.
  disagree[5][4] = 1;
  std::vector<StartingRecord> disagree_first = sound_records();
  disagree_first[0][4] = 1;
  const Case cases[] = {
      {"single records and couples, one apart", sound_records(), {}},
      {"a record of 2 adults without its partner",
       lone,
       {file + ": record 4 (person 4) gives 2 adults (field 5), but no other of the 5 records read shares its "
               "benefit unit 4 (field 2)",
        "expected both records of each couple among the records read: the first 5 of starting_pop.dat (element 9 "
        "of the job_settings row)"}},
      {"three records of one unit",
       three,
       {file + ": records 1, 2 and 7 (persons 1, 2 and 7) share benefit unit 1 (field 2)",
        "expected one record of a single adult, or the two records of a couple, to a unit"}},
      {"two single records of one unit",
       two_singles,
       {file + ": records 3 and 5 (persons 3 and 5) share benefit unit 3 (field 2), but field 5 gives each of "
               "them one adult (1 and 1)",
        "expected a unit of its own for each single adult, or 2 adults on both records of a couple"}},
      {"a couple whose later record gives 1 adult",
       disagree,
       {file + ": records 4 and 6 (persons 4 and 6) share benefit unit 4 (field 2) but disagree on the number of "
               "adults (field 5): 2 and 1",
        "expected 2 adults on both records of a couple, or a unit of its own for each single adult"}},
      {"a couple whose first record gives 1 adult",
       disagree_first,
       {file + ": records 1 and 2 (persons 1 and 2) share benefit unit 1 (field 2) but disagree on the number of "
               "adults (field 5): 1 and 2",
        "expected 2 adults on both records of a couple, or a unit of its own for each single adult"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartingPopulationTestJob t(8);
    // Without this branch the sound case would be compared with the two heading lines, which a run
    // that does not stop never gives.
    if (c.lines.empty()) {
      EXPECT_NO_THROW(check_starting_couple_structure(t.job, c.records, file));
      continue;
    }
    std::vector<std::string> expected = {"problem loading in data for reference population cross-section",
                                         "please check data and re-start model"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(fatal_lines([&] { check_starting_couple_structure(t.job, c.records, file); }), expected);
  }
}

// Without explicit adults the initialisation pairs no records.
TEST(StartingCoupleStructure, WithoutExplicitAdultsNoUnitIsChecked) {
  StartingPopulationTestJob t(8);
  t.job.options.ModelOptions(18) = 0;
  // The same set stops the run when adults are explicit, as the case of the missing partner shows,
  // so passing here depends on the option.
  std::vector<StartingRecord> lone = sound_records();
  lone.pop_back();
  EXPECT_NO_THROW(check_starting_couple_structure(t.job, lone, "\"f\""));
}

}  // namespace
