#include "population/initial_labour_status.h"

#include <gtest/gtest.h>

#include "events/labour_events_testing.h"

namespace {

// Three persons of a starting cross-section aged 26 in the reference year
// (column 4), ages 23..26 in columns 1..4. The logit gives every age below 29
// the probabilities p1 = 2/7 (self-employed), p2 = 3/4 (public sector, given an
// employee) and p3 = 1/5 (no offer, given not self-employed). With the draw 0.9
// the states are (0, 0, 1, 1) at every age.
struct InitialLabourFixture : LogitLabourFixture {
  InitialLabourFixture() {
    o().EmploymentOptions(11) = 1;
    JobSettings& s = job().settings;
    s.start_from_cross_section = 1;
    s.demographic_projection_start_year = 2018;  // nothing projected here
    job().run.uniform_generator.use_seed(17);
    PopulationStore& p = pop();
    for (StoreArray2* a : {&p.semp, &p.pubsec, &p.wage_offer, &p.wage_offer2})
      a->allocate(rows, years);
    p.data_labour_status.allocate(rows);
    p.data_labour_status.fill(0.0);
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= 4; ++c) p.age(r, c) = 22 + c;
      p.wage_offer(r, 4) = 1.0;
      p.wage_offer2(r, 4) = 1.0;
    }
    draws().labour_status_draws.resize(rows, 11);
    draws().labour_status_draws.fill(0.9);
  }
};

TEST(InitialLabourStatus, DrawsRenewedUntilTheObservedStateIsMet) {
  InitialLabourFixture f;
  PopulationStore& p = f.pop();
  p.semp(1, 4) = 1.0;  // observed self-employed: the first history (0.9 everywhere) misses
  initialise_labour_status(f.job(), 0);

  const Array2<double>& u = f.draws().labour_status_draws;
  EXPECT_EQ(u(1, 1), 0.9);            // the first age's draw is kept
  EXPECT_LT(u(1, 7), 2.0 / 7.0);      // the accepted draw at age 26 gives self-employment
  EXPECT_EQ(p.semp(1, 4), 1.0);
  // The stored years are the accepted history's, as the draws rebuild it.
  LabourHistory h;
  simulate_labour_history(f.job(), 1, 1, 6, h);
  for (int c = 1; c <= 4; ++c) {
    const int k = c + 3;
    EXPECT_EQ(p.semp(1, c), h.semp(k)) << c;
    EXPECT_EQ(p.pubsec(1, c), h.pubsec(k)) << c;
    EXPECT_EQ(p.wage_offer(1, c), h.wage_offer(k)) << c;
    EXPECT_EQ(p.wage_offer2(1, c), h.wage_offer2(k)) << c;
  }

  // Rows whose first history matches keep their draws.
  for (int r = 2; r <= 3; ++r)
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(u(r, k), 0.9) << r << " " << k;
  for (int c = 1; c <= 4; ++c) {
    EXPECT_EQ(p.semp(2, c), 0.0);
    EXPECT_EQ(p.wage_offer(2, c), 1.0);
  }
  EXPECT_FALSE(p.data_labour_status.present());
}

TEST(InitialLabourStatus, FirstHistoryStandsWhenNoMatchIsAsked) {
  struct Case {
    const char* name;
    int from_base, from_simulation;
    double data_status;
  } cases[] = {
      {"stored innovations of the base files", 1, 0, 0.0},
      {"stored innovations of a simulation", 0, 1, 0.0},
      {"labour status not from the data", 0, 0, 1.0},
  };
  for (const Case& c : cases) {
    InitialLabourFixture f;
    f.job().settings.innovations_from_base_files = c.from_base;
    f.job().settings.innovations_from_simulation = c.from_simulation;
    f.pop().data_labour_status(1) = c.data_status;
    f.pop().semp(1, 4) = 1.0;
    f.pop().pubsec(1, 2) = 1.0;
    initialise_labour_status(f.job(), 0);
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(f.draws().labour_status_draws(1, k), 0.9) << c.name;
    // The simulated states replace the observed ones.
    EXPECT_EQ(f.pop().semp(1, 4), 0.0) << c.name;
    EXPECT_EQ(f.pop().pubsec(1, 2), 0.0) << c.name;
  }
}

TEST(InitialLabourStatus, AboveTheHighestWorkingAgeNotMatchedAndLaterYearsKept) {
  InitialLabourFixture f;
  PopulationStore& p = f.pop();
  for (int c = 1; c <= 4; ++c) p.age(1, c) = 26 + c;  // 27..30, the highest working age is 29
  p.semp(1, 4) = 1.0;
  p.semp(1, 3) = 1.0;
  initialise_labour_status(f.job(), 0);
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(f.draws().labour_status_draws(1, k), 0.9);
  EXPECT_EQ(p.semp(1, 4), 1.0);  // age 30: left as observed
  EXPECT_EQ(p.semp(1, 3), 0.0);  // age 29: the history's
}

TEST(InitialLabourStatus, APersonAtTheLowestModelAgeKeepsItsFirstHistory) {
  InitialLabourFixture f;
  PopulationStore& p = f.pop();
  for (int c = 1; c <= 3; ++c) p.age(1, c) = 0.0;
  p.age(1, 4) = 20;
  p.semp(1, 4) = 1.0;
  initialise_labour_status(f.job(), 0);
  EXPECT_EQ(f.draws().labour_status_draws(1, 1), 0.9);
  EXPECT_EQ(p.semp(1, 4), 0.0);
}

TEST(InitialLabourStatus, WithoutACrossSectionOnlyTheStatusArrayIsReleased) {
  InitialLabourFixture f;
  f.job().settings.start_from_cross_section = 0;
  f.pop().semp(1, 4) = 1.0;
  initialise_labour_status(f.job(), 0);
  EXPECT_EQ(f.pop().semp(1, 4), 1.0);
  EXPECT_EQ(f.pop().wage_offer(1, 1), 0.0);
  EXPECT_FALSE(f.pop().data_labour_status.present());
}

// From the demographic projection's start year on, the later years' states are
// drawn year by year from the year before, unless the simulation draws them
// period by period itself. Persons aged 27 and 28 in columns 5 and 6, single and
// heading their own unit, draw (0, 0, 1, 1) as at every age below 29; column 7,
// where nobody is present, is not reached.
TEST(InitialLabourStatus, LaterYearsProjectedUnlessDrawnPeriodByPeriod) {
  for (const std::int32_t period_by_period : {0, 1}) {
    InitialLabourFixture f;
    PopulationStore& p = f.pop();
    f.job().settings.demographic_projection_start_year = 2010;  // the reference year
    for (int r = 1; r <= f.rows; ++r)
      for (int c = 5; c <= 6; ++c) {
        p.age(r, c) = 22 + c;
        p.ben_unit(r, c) = p.psnno(r);
        p.na(r, c) = 1.0;
      }
    initialise_labour_status(f.job(), period_by_period);
    const double offer = period_by_period == 0 ? 1.0 : 0.0;
    for (int r = 1; r <= f.rows; ++r) {
      for (int c = 5; c <= 6; ++c) {
        EXPECT_EQ(p.semp(r, c), 0.0) << period_by_period << " " << r << " " << c;
        EXPECT_EQ(p.pubsec(r, c), 0.0) << period_by_period << " " << r << " " << c;
        EXPECT_EQ(p.wage_offer(r, c), offer) << period_by_period << " " << r << " " << c;
        EXPECT_EQ(p.wage_offer2(r, c), offer) << period_by_period << " " << r << " " << c;
      }
      EXPECT_EQ(p.wage_offer(r, 7), 0.0) << r;
    }
  }
}

}  // namespace
