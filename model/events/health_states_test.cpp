#include "events/health_states.h"

#include <gtest/gtest.h>

#include "events/age_path.h"
#include "events/events_testing.h"

namespace {

// Two health states; one person born 1984 (ages 23 to 30 in columns 1 to 8,
// 26 in the reference column 4), present in every one of those years, in
// state 1 at 26. Transition years 2000 and 2020.
struct HealthFixture : EventFixture {
  HealthFixture() : EventFixture(16, 2, 12, 4) {
    JobOptions& o = job().options;
    o.HealthOptions(1) = 2;
    o.HealthOptions(61) = 1;
    o.HealthOptions(62) = 1;
    o.HealthOptions(7) = 0;  // health matters from the lowest age on
    job().settings.hl2_first_column = 2000;
    job().settings.hl2_last_column = 2020;
    DerivedParameters& d = derived();
    d.HealthTransitionSecondTable.resize(11, 2, 2, 2, 3);
    d.HealthTransitionFirstTable.resize(11, 2, 3, 3);
    PopulationStore& p = job().population;
    p.hlthstate.allocate(rows, years);
    p.bcohort(1) = 3.0;
    for (int c = 1; c <= 8; ++c) p.age(1, c) = 22 + c;
    job().innovations.health_state_by_age(1, 7) = 1;
  }
  // M[i, destination, origin, year variant] at every age.
  void transition(int to, int from, int variant, double value) {
    for (int i = 1; i <= 11; ++i)
      for (int g = 1; g <= 3; ++g) derived().HealthTransitionSecondTable(i, to, from, variant, g) = value;
  }
  void distribution(double s1, double s2) {
    for (int i = 1; i <= 11; ++i)
      for (int g = 1; g <= 3; ++g) {
        derived().HealthTransitionFirstTable(i, 1, g, 3) = s1;
        derived().HealthTransitionFirstTable(i, 2, g, 3) = s2;
      }
  }
  double& state(int i) { return job().innovations.health_state_by_age(1, i); }
  double& draw(int i) { return job().innovations.health_draws(1, i); }
};

TEST(HealthStates, BackwardByBayesRuleFromTheNextYearsState) {
  const struct {
    int fresh;
    double x;
    double state, remainder;
  } cases[] = {
      {1, 0.5, 1, 0.5 / (0.72 / 0.76)},
      {1, 0.97, 2, (0.97 - 0.72 / 0.76) / (0.04 / 0.76)},
      {0, 0.5, 0, 0.5},  // saved reference population: no backward pass
  };
  for (const auto& c : cases) {
    HealthFixture f;
    f.job().settings.fresh_population_flag = c.fresh;
    f.job().options.HealthOptions(61) = 3.0;  // a common factor: no effect on the draw
    f.transition(1, 1, 1, 0.9);
    f.transition(1, 2, 1, 0.2);
    f.transition(1, 1, 2, 0.0);  // the second-year matrix is not used backward
    f.transition(2, 1, 1, 0.1);
    f.transition(2, 2, 1, 0.8);
    f.distribution(0.8, 0.2);
    for (int i = 4; i <= 6; ++i) f.draw(i) = 0.3;
    f.draw(6) = c.x;
    project_health_states(f.job(), 1, 2014);
    EXPECT_EQ(f.state(6), c.state) << c.x;
    EXPECT_NEAR(f.draw(6), c.remainder, 1e-12) << c.x;
    if (c.fresh == 1) {
      EXPECT_EQ(f.job().population.hlthstate(1, 3), c.state);
      EXPECT_GE(f.state(4), 1.0);
    }
  }
}

TEST(HealthStates, ForwardMatrixInterpolatedBetweenTheTwoYears) {
  // From state 1: to 1 for certain in the first year's matrix, to 2 in the
  // second's. Records complete to 2010 (column 4); the years of the two
  // matrices place 2010 before, after or halfway between them.
  const struct {
    int from, to;
    double x;
    double next_state, remainder;
  } cases[] = {
      {2012, 2020, 0.9, 1, 0.9},  // before the first year: first matrix only
      {2000, 2005, 0.1, 2, 0.1},  // after the second: second matrix only
      {2000, 2020, 0.4, 1, 0.8},  // halfway: 0.5 and 0.5
      {2000, 2020, 0.6, 2, (0.6 - 0.5) / 0.5},
  };
  for (const auto& c : cases) {
    HealthFixture f;
    f.job().settings.fresh_population_flag = 0;
    f.transition(1, 1, 1, 1.0);
    f.transition(2, 1, 2, 1.0);
    f.transition(1, 2, 1, 1.0);
    f.transition(2, 2, 2, 1.0);
    f.job().settings.hl2_first_column = c.from;
    f.job().settings.hl2_last_column = c.to;
    f.draw(8) = c.x;
    f.draw(9) = f.draw(10) = f.draw(11) = 0.99;
    project_health_states(f.job(), 1, 2010);
    EXPECT_EQ(f.state(8), c.next_state) << c.from << " " << c.to << " " << c.x;
    EXPECT_NEAR(f.draw(8), c.remainder, 1e-12) << c.from << " " << c.to << " " << c.x;
    EXPECT_EQ(f.job().population.hlthstate(1, 5), c.next_state);
  }
}

TEST(HealthStates, SetStatesAbsenceAndTheBirthYearCopy) {
  HealthFixture f;
  f.job().settings.fresh_population_flag = 0;
  f.transition(2, 1, 1, 1.0);  // always to state 2
  f.transition(2, 1, 2, 1.0);
  f.transition(2, 2, 1, 1.0);
  f.transition(2, 2, 2, 1.0);
  f.state(9) = 1;  // age 28 already set: kept, its draw untouched
  f.draw(9) = 0.77;
  f.job().population.age(1, 8) = 0;  // absent at 30: no draw into that year
  f.draw(11) = 0.55;
  project_health_states(f.job(), 1, 2010);
  EXPECT_EQ(f.state(8), 2.0);
  EXPECT_EQ(f.state(9), 1.0);
  EXPECT_EQ(f.draw(9), 0.77);
  EXPECT_EQ(f.state(10), 2.0);
  EXPECT_EQ(f.state(11), 0.0);
  EXPECT_EQ(f.draw(11), 0.55);

  // A child group with reference age 28: the state at 28 is that at 27.
  HealthFixture g;
  g.job().settings.fresh_population_flag = 0;
  g.job().options.HealthOptions(43) = 1;
  g.job().options.DemographicOptions(9) = 28;
  g.job().settings.child_group_count = 1;
  g.transition(2, 1, 1, 1.0);
  g.transition(2, 1, 2, 1.0);
  g.transition(1, 2, 1, 1.0);  // from 2 back to 1
  g.transition(1, 2, 2, 1.0);
  g.draw(9) = 0.123;
  project_health_states(g.job(), 1, 2010);
  EXPECT_EQ(g.state(8), 2.0);   // 27
  EXPECT_EQ(g.state(9), 2.0);   // 28: copied
  EXPECT_EQ(g.draw(9), 0.123);
  EXPECT_EQ(g.state(10), 1.0);  // 29: drawn again
}

// A job without health states (HealthOptions 1 at 0) has no health history:
// nothing is drawn or stored, and the tables are not asked for.
TEST(HealthStates, NoHealthStatesLeavesTheRowAlone) {
  HealthFixture f;
  f.job().options.HealthOptions(1) = 0;
  f.job().derived.HealthTransitionSecondTable.clear();
  const Array2<double> draws = f.job().innovations.health_draws;
  const Array2<double> states = f.job().population.hlthstate;
  project_health_states(f.job(), 1, 2010);
  EXPECT_EQ(f.job().innovations.health_draws.storage(), draws.storage());
  EXPECT_EQ(f.job().population.hlthstate.storage(), states.storage());
}

TEST(HealthStates, EmptyColumnStops) {
  HealthFixture f;
  f.job().settings.fresh_population_flag = 0;
  const auto lines = fatal_lines([&] { project_health_states(f.job(), 1, 2010); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "problem projecting health status backward through time");
  EXPECT_EQ(lines[1], "please contact the TOVEK for assistance");
}

TEST(HealthStates, HealthDrawContinuesFromTheSurvivalTest) {
  // Deaths drawn at probability 0.1: a draw of 0.3 at 27 survives and leaves
  // 0.2222, which then falls in state 1 of a 0.25 / 0.75 forward row.
  HealthFixture f;
  f.job().settings.fresh_population_flag = 0;
  f.job().options.SimulationFrameOptions(6) = 1;
  f.derived().AgeYearDemographicProfiles(1).fill(0.1);
  f.transition(1, 1, 1, 0.25);
  f.transition(2, 1, 1, 0.75);
  f.transition(1, 1, 2, 0.25);
  f.transition(2, 1, 2, 0.75);
  f.transition(2, 2, 1, 1.0);
  f.transition(2, 2, 2, 1.0);
  PopulationStore& p = f.job().population;
  p.age.fill(0);
  for (int i = 8; i <= 11; ++i) f.draw(i) = 0.3;
  fill_person_age_path(f.job(), 1, 2010);
  ASSERT_EQ(p.death_age(1), 30.0);  // the life ends at the highest age
  project_health_states(f.job(), 1, 2010);
  EXPECT_EQ(f.state(8), 1.0);
  EXPECT_NEAR(f.draw(8), (0.2 / 0.9) / 0.25, 1e-12);
  EXPECT_EQ(f.state(9), 1.0);
  EXPECT_NEAR(f.draw(9), (0.2 / 0.9) / 0.25, 1e-12);
}

}  // namespace
