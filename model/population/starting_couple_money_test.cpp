/*
 * Checks the search for couples with differing money, its detail text and the warning built on
 * both. The tests start from records that agree, change single amounts through a helper that takes
 * record and field numbers from 1, and compare the count, the fields and the named pairs. The job
 * behind them has explicit adults unless a test switches them off.
 */
#include "population/starting_couple_money.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "population/starting_population_test_job.h"

namespace {

StartingRecord record_of(const StartingRecordText& text) {
  // Fields the text does not list stay 0.
  StartingRecord r{};
  for (const auto& [field, value] : text.fields) r[static_cast<std::size_t>(field - 1)] = value;
  return r;
}

// Persons `first` and `first` + 1 in unit `first`, the same money on both.
std::vector<StartingRecordText> couple(int first) {
  std::vector<StartingRecordText> two = {single_adult(first, 40, 1000), single_adult(first + 1, 38, 1000)};
  for (StartingRecordText& r : two) {
    r.fields[2] = first;
    r.fields[5] = 2;
    r.fields[9] = 30000;
    r.fields[23] = 12000;
  }
  return two;
}

struct Records {
  std::vector<StartingRecord> records;
  void add(const std::vector<StartingRecordText>& texts) {
    for (const StartingRecordText& t : texts) records.push_back(record_of(t));
  }
  // The two at() calls throw on a record or field number out of range, so a mistyped case fails
  // instead of writing elsewhere.
  void set(int record, int field, double value) {
    records.at(static_cast<std::size_t>(record - 1)).at(static_cast<std::size_t>(field - 1)) = value;
  }
};

// Records 1-2 and 4-5 are couples, 3 a single adult, 6-7 a couple whose
// records stand apart from one another (7 is met from 6 after 8), 8 single.
Records six_couples_and_singles() {
  Records r;
  r.add(couple(1));
  r.add({single_adult(3, 50, 1000)});
  r.add(couple(4));
  r.add(couple(6));
  r.add({single_adult(9, 70, 1000)});
  // The swap puts person 9, a single adult, in record 7 and person 7 in record 8. Record 6
  // therefore has its partner two places on, and the cases below reach that partner as record 8.
  std::swap(r.records[6], r.records[7]);  // order: 1 2 3 4 5 6 9 7
  return r;
}

TEST(StartingCoupleMoney, CouplesWhoseRecordsDifferAreFoundOnceEach) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::pair<int, double>>> changes;  // record, field, value
    int couples;
    std::vector<int> fields;
    std::vector<std::pair<int, int>> first;
  };
  // In the case of every money field the changes are spread over the three couples: 9, 23 and 34
  // on records 1 and 2, 24, 25 and 35 on 4 and 5, 31 and 32 on 6 and 8. The expected fields are
  // the union over the couples. The rounding case moves 30000 by 0.00000003, well inside the
  // tolerance of 0.00003.
  const Case cases[] = {
      {"records agree", {}, 0, {}, {}},
      {"a single adult's money is its own", {{3, {9, 1}}, {7, {23, 5}}}, 0, {}, {}},
      {"wealth of one partner", {{2, {9, 29000}}}, 1, {9}, {{1, 2}}},
      {"pension of the later partner, apart", {{8, {23, 0}}}, 1, {23}, {{6, 8}}},
      {"every money field",
       {{1, {9, 1}}, {1, {23, 1}}, {4, {24, 1}}, {5, {25, 1}}, {6, {31, 1}}, {8, {32, 1}},
        {2, {34, 1}}, {4, {35, 0.5}}},
       3,
       {9, 23, 24, 25, 31, 32, 34, 35},
       {{1, 2}, {4, 5}, {6, 8}}},
      {"a field that is not money", {{2, {10, 5000}}, {5, {36, 2}}}, 0, {}, {}},
      {"within rounding of the same amount", {{2, {9, 30000 * (1 + 1e-12)}}}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartingPopulationTestJob t(8);
    Records r = six_couples_and_singles();
    for (const auto& [record, change] : c.changes) r.set(record, change.first, change.second);
    const CoupleMoneyDifferences found = find_couple_money_differences(t.job, r.records);
    EXPECT_EQ(found.couples, c.couples);
    EXPECT_EQ(found.fields, c.fields);
    EXPECT_EQ(found.first, c.first);
  }
}

TEST(StartingCoupleMoney, WithoutExplicitAdultsNoCoupleIsPaired) {
  StartingPopulationTestJob t(8);
  t.job.options.ModelOptions(18) = 0;
  Records r = six_couples_and_singles();
  // This difference would count with explicit adults, so the 0 comes from the option alone.
  r.set(2, 9, 1);
  EXPECT_EQ(find_couple_money_differences(t.job, r.records).couples, 0);
}

TEST(StartingCoupleMoney, TheFirstCouplesAreNamedAndAllCounted) {
  StartingPopulationTestJob t(20);
  Records r;
  for (int first = 1; first <= 15; first += 2) r.add(couple(first));
  // Even records are the second of their pair, so all eight couples differ. Five are named, the
  // last being 9 and 10, while the count stays 8.
  for (int record = 2; record <= 16; record += 2) r.set(record, 9, 1);
  const CoupleMoneyDifferences found = find_couple_money_differences(t.job, r.records);
  EXPECT_EQ(found.couples, 8);
  ASSERT_EQ(found.first.size(), static_cast<std::size_t>(kCoupleMoneyCouplesNamed));
  EXPECT_EQ(found.first.back(), std::make_pair(9, 10));
  EXPECT_EQ(couple_money_detail(found, "\"x/starting_pop.dat\""),
            "\"x/starting_pop.dat\": 8 couples differ in field 9 (wealth);\n"
            "the first are records 1 and 2, 3 and 4, 5 and 6, 7 and 8, 9 and 10");
}

TEST(StartingCoupleMoney, OneWarningIsPrintedAndLoggedOnlyWhenRecordsDiffer) {
  StartingPopulationTestJob t(8);
  t.job.warnings.create();
  Records r = six_couples_and_singles();
  // Agreeing records must leave both log and console empty; the console text compared at the end
  // then holds the second call's output only.
  warn_of_couple_money_differences(t.job, r.records, "\"f\"");
  EXPECT_EQ(t.job.warnings.warning_count(), 0);
  EXPECT_EQ(t.console_text(), "");

  r.set(2, 9, 1);
  r.set(8, 23, 0);
  warn_of_couple_money_differences(t.job, r.records, "\"f\"");
  ASSERT_EQ(t.job.warnings.warning_count(), 1);
  EXPECT_EQ(t.job.warnings.entry(1), kCoupleMoneyWarning);
  // The same detail is expected twice, as the log entry's place and as the end of the console
  // text.
  const std::string detail =
      "\"f\": 2 couples differ in fields 9 (wealth) and 23 (occupational pension);\n"
      "the first are records 1 and 2, 6 and 8";
  EXPECT_EQ(t.job.warnings.place(1), detail);
  EXPECT_EQ(t.console_text(),
            "WARNING: the two records of a couple in starting_pop.dat hold different money amounts;\n"
            "the unit takes its money from one of them (the reference adult's), not from their sum:\n"
            "give both records of a couple the unit's amounts\n" +
                detail + "\n");
}

}  // namespace
