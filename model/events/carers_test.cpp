#include "events/carers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "events/labour_events_testing.h"

namespace {

// Children aged 0 to 3 (four slots, fewer than the 18 the logits sum over);
// every coefficient 0, so every probability is 1/2 unless a case sets one.
struct CarerFixture : LabourFixture {
  CarerFixture() {
    Innovations& in = draws();
    in.carer_status_by_age.resize(rows, 11);
    in.disabled_children_by_age.resize(rows, 11 + 4, 4);
    o().HealthOptions(5) = 1;
    o().HealthOptions(25) = 1;
    pop().carer.allocate(rows, years);
  }
  int table_age(int age) const { return age - 20 + 1 + 4; }
  double& event_draw(int r, int age) { return draws().health_draws(r, age_index(age)); }
  double& history(int r, int age) { return draws().carer_status_by_age(r, age_index(age)); }
};

TEST(Carers, DrawRuleLeavesTheRescaledRemainder) {
  const struct {
    double u;
    double flag, remainder;
  } cases[] = {{0.2, 1, 0.4}, {0.8, 0, 0.6}};
  for (const auto& c : cases) {
    CarerFixture f;
    f.pop().age(1, 4) = 25;
    f.event_draw(1, 25) = c.u;
    initialise_carer_status_for_person(f.job(), 1, 4);
    EXPECT_EQ(f.pop().carer(1, 4), c.flag) << c.u;
    EXPECT_EQ(f.history(1, 25), c.flag);
    EXPECT_NEAR(f.event_draw(1, 25), c.remainder, 1e-15);
  }
}

TEST(Carers, ChildrenAreSummedOverTheSlotsTheJobHolds) {
  CarerFixture f;
  f.o().HealthOptions(37) = std::log(3.0);  // children aged 0-4 in the initial logit
  f.o().HealthOptions(40) = std::log(2.0);  // a disabled child, capped at 1
  f.pop().age(1, 4) = 25;
  f.draws().children_by_age(1, f.table_age(25), 4) = 1.0;  // one child aged 3
  for (int s = 1; s <= 3; ++s) f.draws().disabled_children_by_age(1, f.table_age(25), s) = 1.0;
  f.event_draw(1, 25) = 6.0 / 7.0 - 1e-9;  // just below P = 1 / (1 + 1/6)
  initialise_carer_status_for_person(f.job(), 1, 4);
  EXPECT_EQ(f.pop().carer(1, 4), 1.0);
}

TEST(Carers, SingleInPoorHealthNeverCares) {
  CarerFixture f;
  f.o().SimulationFrameOptions(92) = 1;
  f.pop().age(1, 4) = 25;
  f.draws().health_state_by_age(1, f.age_index(25)) = 2;  // above HealthOptions 25
  f.draws().adults_by_age(1, f.table_age(25)) = 1;
  f.event_draw(1, 25) = 0.0;
  initialise_carer_status_for_person(f.job(), 1, 4);
  EXPECT_EQ(f.pop().carer(1, 4), 0.0);
  EXPECT_EQ(f.event_draw(1, 25), 0.0);  // no draw made
  // In a couple the partner, taken in health state 1, can care.
  f.draws().adults_by_age(1, f.table_age(25)) = 2;
  f.event_draw(1, 25) = 0.2;
  initialise_carer_status_for_person(f.job(), 1, 4);
  EXPECT_EQ(f.pop().carer(1, 4), 1.0);
}

TEST(Carers, AbsentPersonCannotBeInitialised) {
  CarerFixture f;
  EXPECT_EQ(fatal_lines([&] { initialise_carer_status_for_person(f.job(), 1, 4); }),
            (std::vector<std::string>{"problem in call to initialise carer", kContactSupport}));
}

TEST(Carers, TransitionOfACoupleIsCopiedToThePartner) {
  CarerFixture f;
  PopulationStore& p = f.pop();
  p.spouse_link.allocate(f.rows, f.years);
  for (int r : {1, 2}) {
    p.age(r, 5) = 25;
    p.age(r, 6) = 26;
    p.ben_unit(r, 6) = 1;
  }
  p.spouse_link(1, 6) = 2;
  f.draws().adults_by_age(1, f.table_age(26)) = 2;
  f.o().HealthOptions(57) = std::log(3.0);  // the previous flag
  f.history(1, 25) = 1;
  f.event_draw(1, 26) = 0.7;  // below P = 3/4
  simulate_carer_status(f.job(), 5);
  EXPECT_EQ(p.carer(1, 6), 1.0);
  EXPECT_EQ(p.carer(2, 6), 1.0);
  EXPECT_EQ(f.history(2, 26), 1.0);
  EXPECT_NEAR(f.event_draw(1, 26), 0.7 / 0.75, 1e-15);

  p.spouse_link(1, 6) = 0;
  EXPECT_EQ(
      fatal_lines([&] { simulate_carer_status(f.job(), 5); }),
      std::vector<std::string>{"spouse not pre-allocated 2 - please contact TOVEK for support"});
}

TEST(Carers, BackwardReconstructionDrawsFromThePosterior) {
  // Prior pi = 1/4 (constant 42); the next year's flag 1 has likelihood 3/4
  // after a carer year (element 57) and 1/2 otherwise: P = 1/3.
  const struct {
    bool present_next;
    double u, flag, remainder;
  } cases[] = {
      {true, 0.3, 1, 0.3 * 3.0},
      {true, 0.34, 0, (0.34 - 1.0 / 3.0) / (2.0 / 3.0)},
      {false, 0.3, 0, (0.3 - 0.25) / 0.75},  // absent next year: the prior alone
  };
  for (const auto& c : cases) {
    CarerFixture f;
    f.o().HealthOptions(42) = std::log(1.0 / 3.0);
    f.o().HealthOptions(57) = std::log(3.0);
    PopulationStore& p = f.pop();
    p.age(1, 3) = 25;
    if (c.present_next) p.age(1, 4) = 26;
    f.history(1, 26) = 1;
    f.event_draw(1, 25) = c.u;
    initialise_carers(f.job(), 1, 2010);
    EXPECT_EQ(p.carer(1, 3), c.flag) << c.u;
    EXPECT_NEAR(f.event_draw(1, 25), c.remainder, 1e-12) << c.u;
  }
}

}  // namespace
