#include "events/household_history_plan.h"

#include <gtest/gtest.h>

#include "events/demographic_setup.h"
#include "events/events_testing.h"
#include "innovations/uniform_generator.h"

namespace {

// Marriage, separation, partner deaths and births at every table cell, the
// rates varying with the cell so that the years differ.
void busy_household_tables(EventFixture& f) {
  DerivedParameters& d = f.derived();
  auto by_cell = [](Array2<double>& t, double base) {
    for (int i = 1; i <= t.extent(1); ++i)
      for (int j = 1; j <= t.extent(2); ++j) t(i, j) = base + 0.01 * ((i * 7 + j * 3) % 11);
  };
  for (int m = 1; m <= 7; ++m) by_cell(d.PartnershipRateTables(m), 0.15);
  for (int m = 8; m <= 14; ++m) by_cell(d.PartnershipRateTables(m), 0.3);
  for (int m = 1; m <= 10; ++m) by_cell(d.BirthRateTables(m), 0.1 + 0.03 * (m % 5));
  by_cell(d.AgeYearDemographicProfiles(1), 0.02);
}

TEST(HouseholdHistoryPlan, ReplaysTheRebuiltHouseholdForAnyDraws) {
  const struct {
    int first_table_age;
    double age;
    double leaving_share;  // DemographicOptions 5
    int forced_single_age;  // DemographicOptions 1
    double ratios;          // SimulationFrameOptions 91 (subgroup ratios)
  } cases[] = {
      {16, 30, 0.5, 200, 0.0},
      {15, 28, 1.0, 200, 1.0},  // every child leaves; education subgroups
      {18, 29, 0.0, 26, 0.0},   // single for certain from 25; no child leaves
      {20, 20, 0.5, 200, 0.0},  // no years: the start itself
  };
  for (const auto& c : cases) {
    EventFixture f(c.first_table_age);
    busy_household_tables(f);
    Job& job = f.job();
    job.options.DemographicOptions(5) = c.leaving_share;
    job.options.DemographicOptions(1) = c.forced_single_age;
    job.options.SimulationFrameOptions(91) = c.ratios;
    job.innovations.education_age_bound_2(2) = 24;  // a graduate from 24
    job.population.age(2, 3) = c.age;
    initialise_demographics_for_person(job, 2, 3);
    HouseholdHistoryPlan plan;
    ASSERT_TRUE(plan.build(job, 2, 3));
    const int h = plan.draws() + 1;
    LecuyerStream stream(99, c.first_table_age);
    bool couple = false, children = false, dissolved_with_children = false;
    for (int trial = 0; trial < 3000; ++trial) {
      for (int i = 1; i < h; ++i) job.innovations.family_event_draws(2, i) = stream.next();
      initialise_demographics_for_person(job, 2, 3);
      int i = 0;
      const HouseholdEnd replayed =
          plan.replay([&] { return job.innovations.family_event_draws(2, ++i); });
      ASSERT_EQ(replayed, recorded_household(job, 2, h, plan.child_slots()))
          << "case " << c.first_table_age << ", trial " << trial;
      for (int k = 2; k <= h; ++k) {
        couple = couple || job.innovations.adults_by_age(2, k) > 1.5;
        children = children || recorded_household(job, 2, k, plan.child_slots()).children != 0;
      }
      for (int k = 2; k < h; ++k)
        dissolved_with_children = dissolved_with_children ||
                                  (job.innovations.adults_by_age(2, k) > 1.5 &&
                                   job.innovations.adults_by_age(2, k + 1) < 1.5 &&
                                   recorded_household(job, 2, k, plan.child_slots()).children != 0);
    }
    if (h > 4) {
      EXPECT_TRUE(couple && children && dissolved_with_children)
          << "the draws reach couples, children and break-ups " << c.first_table_age;
    }
  }
}

TEST(HouseholdHistoryPlan, RefusesWhatItCannotHold) {
  EventFixture f(16, 3, 12, 4, 30, 70);  // 71 child slots
  busy_household_tables(f);
  f.job().population.age(1, 3) = 25;
  HouseholdHistoryPlan plan;
  EXPECT_FALSE(plan.build(f.job(), 1, 3));
  // A year whose couple rate reads outside the partner death table: the
  // ordinary rebuild stops there only when the history reaches a couple.
  EventFixture g(16);
  busy_household_tables(g);
  g.derived().AgeYearDemographicProfiles(1).resize(2, 2);
  g.job().population.age(1, 3) = 25;
  EXPECT_FALSE(plan.build(g.job(), 1, 3));
}

}  // namespace
