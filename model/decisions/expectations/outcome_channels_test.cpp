/*
 * Checks the channel rules one age at a time from a table of cases. Each case switches features on
 * in a fresh job, settles a single age and compares the presence flags and counts. Many cases sit
 * at or next to a boundary age, since that is where the rules change. Boundary ages that a case
 * does not set come from ExpectationTestJob, so changing its defaults shifts the expected values.
 * A separate test covers the stop when health is modelled without its pair table.
 */
#include "decisions/expectations/outcome_channels.h"

#include <gtest/gtest.h>

#include <functional>

#include "decisions/expectations/expectation_test_support.h"

namespace {

// One row of the table: setup alters the job before settling and expect inspects the result. The
// setups may point settings at locals of the test, so a case must not outlive the test body.
struct ChannelCase {
  const char* name;
  std::function<void(ExpectationTestJob&)> setup;
  int age;
  std::function<void(const OutcomeChannels&)> expect;
};

TEST(OutcomeChannels, RulesOfTheAge) {
  // The columns differ in their counts, so reading the wrong one shows up as 5 in place of 4.
  Array2<double> pairs(9, 2);  // h = 3; column 1 permits 4 pairs, column 2 permits 5
  for (int row : {1, 2, 4, 5}) pairs(row, 1) = 1.0;
  for (int row : {1, 2, 4, 5, 9}) pairs(row, 2) = 1.0;
  auto children = [](ExpectationTestJob& t) {
    t.options().ModelOptions(18) = 1;
    t.options().ModelOptions(19) = 1;
    t.options().DemographicOptions(9) = 25;  // group 1 born at 25
    t.options().DemographicOptions(8) = 3;   // at most 3 children
  };
  auto take_up = [](ExpectationTestJob& t) { t.options().PolicyParameters(44) = 1; };
  auto dlastate = [](ExpectationTestJob& t) { t.options().HealthOptions(4) = 1; };
  // The settings keep a pointer to the local table, which therefore has to live until the last
  // case has run.
  auto health = [&](ExpectationTestJob& t) {
    t.options().ModelOptions(45) = 1;
    t.settings.health_pair_table = &pairs;
  };
  auto training = [](ExpectationTestJob& t) {
    t.options().ModelOptions(64) = 1;
    t.options().EducationOptions(29) = 1;
  };
  const ChannelCase cases[] = {
      {"all switches off", [](auto&) {}, 40,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.joint_outcome_count, 1);
         EXPECT_EQ(c.next_discrete_dimension_count, 0);
         // Family is 0 here and not 1, because with adults switched off even the adults dimension
         // is absent.
         EXPECT_EQ(c.family.active_now + c.family.active_next, 0);
       }},
      {"the group born next year branches on its births", children, 24,
       [](const OutcomeChannels& c) {
         // The next age, 25, equals the birth age of group 1.
         EXPECT_EQ(c.newborn_child_group, 1);
         EXPECT_EQ(c.child_outcome_count, 4);
         EXPECT_EQ(c.relationship_outcome_count, 2);
         // Two relationship outcomes times four birth outcomes (0 to 3 children).
         EXPECT_EQ(c.joint_outcome_count, 8);
         // One dimension for the number of adults and one for the single child group.
         EXPECT_EQ(c.family.active_next, 2);
       }},
      {"the birth year itself has no newborn group", children, 25,
       [](const OutcomeChannels& c) {
         // The next age is now 26, which matches no birth age, so births stop branching.
         EXPECT_EQ(c.newborn_child_group, 0);
         EXPECT_EQ(c.child_outcome_count, 1);
       }},
      {"children end at Emax", children, 60,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.family.active_now, 2);
         // Only the adults dimension is left once the child group drops out.
         EXPECT_EQ(c.family.active_next, 1);
       }},
      {"pension take-up moves from E", take_up, 60,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.pension_take_up.active_now, 0);
         EXPECT_EQ(c.pension_take_up.active_next, 1);
         // The factor of 2 depends on the next age alone, so it applies although take-up is not
         // yet a dimension.
         EXPECT_EQ(c.joint_outcome_count, 2);
       }},
      {"pension take-up between E and Lt", take_up, 65,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.pension_take_up.active_now, 1);
         EXPECT_EQ(c.pension_take_up.active_next, 1);
       }},
      {"pension take-up ends at Lt", take_up, 70,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.pension_take_up.active_now, 1);
         EXPECT_EQ(c.pension_take_up.active_next, 0);
         // Take-up is still a dimension now, but with none at the next age its factor falls back
         // to 1.
         EXPECT_EQ(c.joint_outcome_count, 1);
       }},
      {"dlastate two years before SPA-", dlastate, 63,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.dlastate.active_now + c.dlastate.active_next, 0);
       }},
      {"dlastate the year before SPA-", dlastate, 64,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.dlastate.active_now, 0);
         EXPECT_EQ(c.dlastate.active_next, 1);
         EXPECT_EQ(c.joint_outcome_count, 1);  // no outcome count of its own
         EXPECT_EQ(c.next_discrete_dimension_count, 1);
       }},
      {"dlastate from SPA-", dlastate, 65,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.dlastate.active_now, 1);
         EXPECT_EQ(c.dlastate.active_next, 1);
       }},
      {"dlastate ends at Amax", dlastate, 80,
       [](const OutcomeChannels& c) { EXPECT_EQ(c.dlastate.active_next, 0); }},
      {"health at T without young-age health: a dimension next only", health, 50,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.health.active_now, 0);
         EXPECT_EQ(c.health.active_next, 1);
         // The next age, 51, falls in column 2, which permits five pairs.
         EXPECT_EQ(c.health.outcome_count, 5);
       }},
      {"health below T without young-age health", health, 49,
       [](const OutcomeChannels& c) { EXPECT_EQ(c.health.active_now + c.health.active_next, 0); }},
      {"health below T with young-age health uses column 1",
       [&](ExpectationTestJob& t) {
         health(t);
         t.options().HealthOptions(3) = 1;
       },
       40,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.health.active_now, 1);
         // The next age, 41, is counted in column 1, which permits four pairs.
         EXPECT_EQ(c.health.outcome_count, 4);
       }},
      {"health at Amax does not move", health, 80,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.health.active_now, 1);
         EXPECT_EQ(c.health.active_next, 0);
         // Without a next age the pair table is not counted, so the default of one outcome
         // remains.
         EXPECT_EQ(c.health.outcome_count, 1);
       }},
      {"training doubles X at the training age only", training, 30,
       [](const OutcomeChannels& c) {
         // The two comes from the doubling at the training age, as no other channel branches in
         // this case.
         EXPECT_EQ(c.joint_outcome_count, 2);
         EXPECT_EQ(c.next_discrete_dimension_count, 1);
       }},
      {"training before the training age moves uncounted", training, 29,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.joint_outcome_count, 1);
         EXPECT_EQ(c.training.active_next, 1);
         // Training is a dimension at the next age, yet it is left out of the moving count until
         // the training age is reached.
         EXPECT_EQ(c.next_discrete_dimension_count, 0);
       }},
      {"training after the training age", training, 31,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.joint_outcome_count, 1);
         EXPECT_EQ(c.next_discrete_dimension_count, 1);
       }},
      {"contribution rates and participation",
       [](ExpectationTestJob& t) {
         t.options().PensionOptions(14) = 1;
         t.options().PensionOptions(20) = 1;
         t.options().PensionOptions(51) = 3;
       },
       40,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.contribution_rate.outcome_count, 3);
         // Participation adds to the rates and does not multiply them: 3 + 2 = 5, not 3 x 2 = 6.
         EXPECT_EQ(c.joint_outcome_count, 5);
       }},
      {"a student at the first transition age",
       [](ExpectationTestJob& t) {
         t.options().EducationOptions(6) = 1;
         t.options().ModelOptions(62) = 1;  // students need the education state
       },
       15,
       [](const OutcomeChannels& c) {
         // Code 1 means that the next age, 16, is the age in EducationOptions(104).
         EXPECT_EQ(c.student_transition_code, 1);
         EXPECT_EQ(c.education.outcome_count, 2);
         // The branching counts once, through education; the student channel has no factor of its
         // own.
         EXPECT_EQ(c.joint_outcome_count, 2);
       }},
      {"several cohorts: a dimension now and next, no outcomes",
       [](ExpectationTestJob& t) { t.options().SimulationFrameOptions(12) = 3; }, 40,
       [](const OutcomeChannels& c) {
         EXPECT_EQ(c.cohort.active_now, 1);
         EXPECT_EQ(c.cohort.active_next, 1);
         EXPECT_EQ(c.joint_outcome_count, 1);
         // The cohort occupies a dimension that has to be stepped over, but it leaves the joint
         // count at 1.
         EXPECT_EQ(c.next_discrete_dimension_count, 1);
       }},
  };
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new job for each case keeps the options of one case from leaking into the next.
    ExpectationTestJob t;
    c.setup(t);
    OutcomeChannels channels;
    settle_outcome_channels(t.job, t.settings, c.age, channels);
    c.expect(channels);
  }
}

TEST(OutcomeChannels, HealthWithoutItsPairTableStops) {
  ExpectationTestJob t;
  t.options().ModelOptions(45) = 1;
  OutcomeChannels channels;
  const auto lines = fatal_lines([&] { settle_outcome_channels(t.job, t.settings, 55, channels); });
  // The test has to end here when nothing was reported, since lines[0] of an empty list is
  // undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("health_pair_table"), std::string::npos);
}

}  // namespace
