#include "events/pension_cohort.h"

#include <gtest/gtest.h>

#include "events/labour_events_testing.h"
#include "numerics/age_year_pension_ages.h"

namespace {

// Three cohorts born 1980, 1982 and 1984 (positions 1, 2, 3; position 1.5 is
// born 1981). A timetable whose first rule gives age 25 to the cohorts born
// up to `last_year - 25` and 26 to the others.
void timetable(OptionRecord& policy, int first, int last_year) {
  policy(first + 6) = last_year;
  policy(first + 7) = 25;
  policy(first + 14) = 26;
}

// Period index of an age (the lowest model age is 20).
int period_of(int age) { return age - 19; }

TEST(PensionCohort, SnapsToTheNeighbourWhoseStatePensionStatusItShares) {
  const struct {
    int last_year;
    double position;
    int age;
    double expected;
  } cases[] = {
      {2005, 1.5, 26, 2.0},  // born 1981: 26 not yet passed, like 1982
      {2005, 1.2, 26, 1.0},  // born 1980: 25 passed, like position 1
      {2005, 1.5, 28, 1.5},  // every cohort has passed: the own position
      {2005, 1.5, 25, 1.5},  // an age equal to A counts as not passed: no disagreement
      {2007, 2.0, 26, 2.0},  // an integer position that agrees with itself
  };
  for (const auto& c : cases) {
    LabourFixture f;
    timetable(f.o().PolicyParameters, kStatePensionAgeSchedule, c.last_year);
    f.pop().bcohort(1) = c.position;
    EXPECT_DOUBLE_EQ(resolve_pension_cohort_position(f.job(), 1, period_of(c.age)), c.expected)
        << c.position << " " << c.age;
  }
}

TEST(PensionCohort, FlexibleTimingLooksAtTheAgesOfReceiptInsideTheirWindow) {
  const struct {
    bool earliest, latest, flexible;
    int latest_pension_age;
    double expected;
  } cases[] = {
      {true, false, true, 30, 2.0},   // snapped by the earliest age of receipt
      {false, true, true, 30, 2.0},   // by the latest age
      {true, false, false, 30, 1.5},  // flexible timing off: state pension age only
      {true, false, true, 25, 1.5},   // 26 outside the window: state pension age only
  };
  for (const auto& c : cases) {
    LabourFixture f;
    OptionRecord& pp = f.o().PolicyParameters;
    pp(44) = c.flexible ? 1 : 0;
    if (c.earliest) timetable(pp, kEarliestPensionAgeSchedule, 2005);
    if (c.latest) timetable(pp, kLatestPensionAgeSchedule, 2005);
    f.job().settings.earliest_pension_age = 20;
    f.job().settings.latest_pension_age = c.latest_pension_age;
    f.pop().bcohort(1) = 1.5;
    EXPECT_DOUBLE_EQ(resolve_pension_cohort_position(f.job(), 1, period_of(26)), c.expected);
  }
}

TEST(PensionCohort, DisagreementOnBothAgesOfReceiptStops) {
  LabourFixture f;
  OptionRecord& pp = f.o().PolicyParameters;
  pp(44) = 1;
  timetable(pp, kEarliestPensionAgeSchedule, 2005);
  timetable(pp, kLatestPensionAgeSchedule, 2005);
  f.job().settings.earliest_pension_age = 20;
  f.job().settings.latest_pension_age = 30;
  f.pop().bcohort(1) = 1.5;
  EXPECT_EQ(fatal_lines([&] { resolve_pension_cohort_position(f.job(), 1, period_of(26)); }),
            std::vector<std::string>{"problem with assumed time variation of pensionable ages"});
}

}  // namespace
