// The state point of a benefit unit against the real state grid: as many
// components as the grid has dimensions at every age under each state switch,
// each state at its own dimension; the health cell and the order of the
// adults; the personal pot around the receipt age.

#include "simulation/unit_step/unit_state_point.h"

#include <gtest/gtest.h>

#include <functional>

#include "decisions/expectations/state_vector_layout.h"
#include "simulation/unit_step/unit_decisions_testing.h"
#include "testing/fatal_lines.h"

namespace {

// The helpers use this one column both as the year column and as the record column, so a single
// write at kC feeds both reads.
constexpr int kC = UnitDecisionFixture::kReference;
using C = GridCandidate;

// Runs the builder with the fixture's own bounds and record, so a test steers the point through
// the store, the options, the bounds and the health cell.
UnitStatePoint point_of(UnitDecisionFixture& f, const UnitHealthCell& health, int row = 1) {
  UnitStatePoint point;
  UnitPeriodFactors factors;
  // The only factor set here. The switch test expects this 67 back at the birth cohort's
  // dimension, the one state in its table without a store array.
  factors(13) = 67;
  build_unit_state_point(f.job(), f.work, row, kC, kC, f.record(), factors, f.work.bounds, health,
                         point);
  return point;
}

// The component at the grid's dimension of a candidate at the fixture's age.
double at(UnitDecisionFixture& f, const UnitStatePoint& point, C c, int group = 1) {
  const int d = grid_dimension_of(f.grid(), c, f.work.age_index);
  EXPECT_GT(d, 0) << candidate_name(c);
  // Dimension and group both count from 1 while x counts from 0: dimension 3 with group 1 reads
  // x[2]. A candidate without a dimension has d = 0, which would index before the array, so it
  // yields a value that no test expects.
  return d > 0 ? point.x[static_cast<std::size_t>(d + group - 2)] : -1e300;
}

// Occupational pensions with a pot axis of their own.
void occupational_pensions(Job& j) {
  j.options.ModelOptions(11) = 1;
  j.options.PensionOptions(40) = 100, j.options.PensionOptions(41) = 100;
  auto& SPO = j.options.StatePensionOptions;
  SPO(23) = 3, SPO(24) = 3, SPO(26) = 3;
}

// Distinct values of the states that enter the point as they are stored.
void fill_states(UnitDecisionFixture& f) {
  PopulationStore& s = f.pop();
  s.w.fill(3.5);
  s.humcap.fill(2.5);
  s.na.fill(2.0);
  // The switches decide whether these arrays are allocated, so each is filled only when present.
  // Their values differ from one another and from those above, so a state placed at a neighbour's
  // dimension fails the comparison.
  for (auto [array, value] : {std::pair{&s.carer, 0.11},
                              {&s.pubsec, 0.22},
                              {&s.semp, 0.33},
                              {&s.wage_offer, 0.44},
                              {&s.wage_offer2, 0.55},
                              {&s.dlastate, 0.66}})
    if (array->present()) array->fill(value);
  // The presence of education stands for both arrays.
  if (s.education.present()) s.education.fill(1.0), s.educndage.fill(999);
}

TEST(UnitStatePoint, EachStateSitsAtItsGridDimensionAtEveryAgeUnderEachStateSwitch) {
  const struct {
    const char* name;
    std::function<void(Job&)> configure;
  } cases[] = {
      {"wealth, wage, wage effect and adults", [](Job&) {}},
      {"single adults", [](Job& j) { j.options.ModelOptions(18) = 0; }},
      {"both wage offers",
       [](Job& j) { j.options.EmploymentOptions(3) = 1, j.options.EmploymentOptions(4) = 1; }},
      {"the partner's offer switch between the two thresholds",
       [](Job& j) { j.options.EmploymentOptions(3) = 1, j.options.EmploymentOptions(4) = 0.3; }},
      {"carers, public sector and self-employment",
       [](Job& j) {
         j.options.HealthOptions(5) = 1, j.options.EmploymentOptions(7) = 1;
         j.options.SelfEmploymentOptions(1) = 1;
       }},
      {"disability before the state pension ages", [](Job& j) { j.options.HealthOptions(4) = 1; }},
      {"health at every age",
       [](Job& j) {
         j.options.ModelOptions(45) = 1, j.options.HealthOptions(1) = 2;
         j.health_pair_table.resize(4, 2);
         j.health_pair_table.fill(1.0);
       }},
      {"education",
       [](Job& j) { j.options.ModelOptions(62) = 1, j.options.EducationOptions(1) = 3; }},
      {"personal pensions", personal_pensions},
      {"occupational pensions without an annuity", occupational_pensions},
      {"pension take-up decided before the earliest take-up age",
       [](Job& j) { j.options.PolicyParameters(44) = 1; }},
      {"several birth cohorts", [](Job& j) { j.options.SimulationFrameOptions(12) = 2; }},
  };
  using P = PopulationStore;
  // These candidates enter the point unchanged, so the stored value is itself the expected one.
  // Pots and training time are held at bounds and have tests of their own further down.
  const struct {
    C candidate;
    StoreArray2 P::*array;  // none: the cohort's pensionable age of the unit factors
  } stored[] = {
      {C::kWealth, &P::w},
      {C::kWage, &P::humcap},
      {C::kAdults, &P::na},
      {C::kWageOffer, &P::wage_offer},
      {C::kSpouseWageOffer, &P::wage_offer2},
      {C::kCarer, &P::carer},
      {C::kPublicSector, &P::pubsec},
      {C::kSelfEmployment, &P::semp},
      {C::kDlastate, &P::dlastate},
      {C::kBirthCohort, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new fixture for each case, since the switches shape both the arrays of the store and the
    // dimensions of the grid.
    UnitDecisionFixture f(k.configure);
    fill_states(f);
    // All ages are walked because the layout changes after the last working age, and a dimension
    // may be active at some ages only.
    for (int age_index = 1; age_index <= f.grid().age_count(); ++age_index) {
      SCOPED_TRACE("age index " + std::to_string(age_index));
      f.set_age(age_index);
      const UnitStatePoint point = point_of(f, UnitHealthCell{});
      // Checked apart from the values: the loop below skips candidates without a dimension and
      // would not notice a component too many or too few.
      EXPECT_EQ(point.count, f.grid().active_dimension_count(age_index));
      for (const auto& s : stored) {
        // Without this skip the lookup in at() would report a failure for a candidate that is
        // rightly inactive at this age.
        if (grid_dimension_of(f.grid(), s.candidate, age_index) == 0) continue;
        const StoreArray2* array = s.array ? &(f.pop().*s.array) : nullptr;
        // A state the layout does not read under these switches holds 0.
        const double expected = !s.array ? 67.0 : array->present() ? (*array)(1, kC) : 0.0;
        EXPECT_EQ(at(f, point, s.candidate), expected) << candidate_name(s.candidate);
      }
    }
  }
}

// The retirement layout has no pot component without an annuity, while the
// grid keeps the occupational pot's axis: that dimension holds 0, and the
// states after it keep their own dimensions.
TEST(UnitStatePoint, AGridDimensionWithoutAStateOfTheLayoutHoldsZero) {
  UnitDecisionFixture f(occupational_pensions);
  fill_states(f);
  // A pot of 50 shows that the 0 expected below comes from the layout having no such state, not
  // from an empty pot.
  f.pop().OPpen.fill(50.0);
  f.set_age(3);
  // The case only means something in the retirement layout, so the test ends here if age index 3
  // is still a working age.
  ASSERT_GT(f.age_of(3), nint(f.job().options.ModelOptions(5)));
  const UnitStatePoint point = point_of(f, UnitHealthCell{});
  // Wealth, the occupational pot and the adults. Were the pot's axis skipped instead of holding 0,
  // the 2.0 of the adults would move into its place.
  ASSERT_EQ(point.count, 3);
  EXPECT_EQ(at(f, point, C::kWealth), 3.5);
  EXPECT_EQ(at(f, point, C::kOccupationalPension), 0.0);
  EXPECT_EQ(at(f, point, C::kAdults), 2.0);
}

TEST(UnitStatePoint, DecisionRulesOfAnotherGridStop) {
  UnitDecisionFixture f;
  f.set_age(1);
  f.place_at_lowest_nodes(1, kC);
  // Only the count held with the decision rules is changed, not the grid, so it is the comparison
  // of the two that must stop the run.
  f.work.decisions.active_dimension_count = 3;
  const std::vector<std::string> lines = fatal_lines([&] { point_of(f, UnitHealthCell{}); });
  // Asserted rather than expected, because front() of an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("hold 3 dimensions, which the state grid does not give age index 1"),
            std::string::npos)
      << lines.front();
}

// With adult order 2 the partner plays the first adult, so the stored pair (1, 0) has to arrive as
// (0, 1). When the partner has no offer state, the first adult's component is derived from the
// partner's health instead.
TEST(UnitStatePoint, TheWageOffersFollowTheOrderOfTheAdults) {
  for (double partner_offers : {1.0, 0.0}) {
    UnitDecisionFixture f([&](Job& j) {
      j.options.EmploymentOptions(3) = 1, j.options.EmploymentOptions(4) = partner_offers;
      j.options.HealthOptions(12) = 2;  // no wage offer above health code 2
    });
    f.set_age(1);
    f.place_at_lowest_nodes(1, kC);
    f.pop().wage_offer(1, kC) = 1;
    if (partner_offers > 0.5) f.pop().wage_offer2(1, kC) = 0;
    UnitHealthCell health;
    health.adult_order = 2;
    if (partner_offers > 0.5) {
      UnitStatePoint point = point_of(f, UnitHealthCell{});
      EXPECT_EQ(at(f, point, C::kWageOffer), 1.0);
      EXPECT_EQ(at(f, point, C::kSpouseWageOffer), 0.0);
      point = point_of(f, health);
      EXPECT_EQ(at(f, point, C::kWageOffer), 0.0);
      EXPECT_EQ(at(f, point, C::kSpouseWageOffer), 1.0);
    } else {
      // The partner plays the first adult: without a wage offer of its own
      // when its health lies above the offer threshold.
      f.pop().wage_offer(1, kC) = 0;
      // The reference adult's stored state is 0, so a 1 can only come from the partner's health.
      // Code 2 is not above the threshold of 2 and gives 0; code 3 is above it and gives 1, the
      // value for having no offer.
      for (auto [partner_health, expected] : {std::pair{2, 0.0}, {3, 1.0}}) {
        health.partner_health = partner_health;
        EXPECT_EQ(at(f, point_of(f, health), C::kWageOffer), expected) << partner_health;
      }
    }
  }
}

TEST(UnitStatePoint, ThePersonalPotCountsUpToTheReceiptAgeAndStaysWithinItsBound) {
  UnitDecisionFixture f(personal_pensions);
  f.set_age(1);
  f.place_at_lowest_nodes(1, kC);
  const double B6 = f.work.bounds(kUpperNow + 6);
  // With a bound of 0 every expected value below would be 0 and the cases could not be told apart.
  ASSERT_GT(B6, 0.0);
  const struct {
    double pot, receipt_age, expected;
  } cases[] = {
      {0.5 * B6, 21, 0.5 * B6},    // receipt ahead
      {0.5 * B6, 20, 0.5 * B6},    // at the receipt age the pot still counts
      {0.5 * B6, 19.6, 0.5 * B6},  // rounds to 20
      {0.5 * B6, 19, 0.0},         // past the receipt age
      {3.0 * B6, 999, B6},         // held at the bound
  };
  // The age is 20 here and the receipt age is rounded before the comparison: 19.6 becomes 20 and
  // keeps the pot, 19 lies behind and gives 0. The pot of the last case is three times the bound
  // and comes back as the bound itself.
  for (const auto& k : cases) {
    f.pop().PPpen(1, kC) = k.pot;
    f.pop().prec(1, 1) = k.receipt_age;
    EXPECT_EQ(at(f, point_of(f, UnitHealthCell{}), C::kPersonalPension), k.expected)
        << k.receipt_age;
  }
  // Bounds per adult: a single adult's pot is held at half the bound.
  f.job().options.PensionOptions(17) = 1;
  // The pot lies well above both the full and the halved bound, so the result shows which of the
  // two was applied.
  f.pop().PPpen(1, kC) = 3.0 * B6;
  EXPECT_EQ(at(f, point_of(f, UnitHealthCell{}), C::kPersonalPension), 0.5 * B6);
  // The bounds record is shared by later calls; a halving written back into it would be applied
  // again for the next unit.
  EXPECT_EQ(f.work.bounds(kUpperNow + 6), B6) << "the bounds record is not changed";
}

TEST(UnitStatePoint, TrainingPastTheAxisButWithinTheNextAgesIsHeldAtTheTop) {
  UnitDecisionFixture f([](Job& j) { j.options.ModelOptions(64) = 1; });
  f.set_age(1);
  f.place_at_lowest_nodes(1, kC);
  // Element 11 is set for this age and for the next so that a gap opens between the two tops: 0.5
  // now and 1.0 at the next age.
  f.work.bounds(kUpperNow + 11) = 0.5;
  f.work.bounds(kUpperNext + 11) = 1.0;
  // Only a value inside the gap is pulled down: 0.7 becomes 0.5. Values up to 0.5 pass as they
  // are, and so do 1.2 and 1 - 1e-8, which counts as having reached the next age's top rather than
  // lying below it.
  for (auto [training, expected] :
       {std::pair{0.3, 0.3}, {0.5, 0.5}, {0.7, 0.5}, {1.0 - 1e-8, 1.0 - 1e-8}, {1.2, 1.2}}) {
    f.pop().training(1, kC) = training;
    EXPECT_EQ(at(f, point_of(f, UnitHealthCell{}), C::kTrainingTime), expected) << training;
  }
}

// Retirement and take-up tied in one state, held one age past the working ages.
TEST(UnitStatePoint, TheFirstRetiredAgeCountsTakeUpAtThisAgeOnlyInTheBaseYear) {
  UnitDecisionFixture f(
      [](Job& j) { j.options.EmploymentOptions(8) = 1, j.options.EmploymentOptions(12) = 1; });
  f.set_age(3);
  // The tied state outlives the working ages by exactly one age, so index 3 has to be that age for
  // the cases to apply.
  ASSERT_EQ(f.age_of(3), nint(f.job().options.ModelOptions(5)) + 1);
  const struct {
    int column;
    double receipt_age, expected;
  } cases[] = {
      {kC, 21, 1}, {kC, 22, 1}, {kC, 23, 0}, {kC + 1, 21, 1}, {kC + 1, 22, 0},
  };
  // The age is 22. A receipt age of 21 counts in both columns and 23 lies ahead; 22 itself gives 1
  // in the base column kC but 0 one column later.
  for (const auto& k : cases) {
    f.pop().prec(1, 1) = k.receipt_age;
    UnitStatePoint point;
    UnitPeriodFactors factors;
    // Called directly because point_of always uses kC, while here the column is what varies.
    build_unit_state_point(f.job(), f.work, 1, k.column, k.column, f.record(), factors,
                           f.work.bounds, UnitHealthCell{}, point);
    EXPECT_EQ(at(f, point, C::kWageDiscontinuity), k.expected)
        << "column " << k.column << ", receipt age " << k.receipt_age;
  }
}

// The adult with the higher health code plays the first adult, and a tie leaves the reference
// adult first. Own code 1 with partner code 2 therefore gives the same cell 2 as own 2 with
// partner 1, and only the order tells them apart. A partner who counts as 1, in the backward
// direction or below the first health age, turns own 1 into cell 1.
TEST(UnitHealthCell, TheCellOfTheAdultsHealthPairAndWhoPlaysTheFirstAdult) {
  const struct {
    const char* name;
    double M45, H7, H3;
    int direction;
    double adults, own, partner, partner_age;
    bool modelled;
    int cell, order;
  } cases[] = {
      {"health not modelled", 0, 0, 0, 1, 2, 2, 1, 20, false, 1, 1},
      {"below the first health age", 1, 30, 0, 1, 2, 2, 1, 20, false, 1, 1},
      {"health at all ages, single", 1, 30, 1, 1, 1, 2, 1, 20, true, 2, 1},
      {"reference adult in lower health", 1, 0, 0, 1, 2, 1, 2, 20, true, 2, 2},
      {"reference adult in higher health", 1, 0, 0, 1, 2, 2, 1, 20, true, 2, 1},
      {"equal health", 1, 0, 0, 1, 2, 2, 2, 20, true, 4, 1},
      {"backward: the partner counts as 1", 1, 0, 0, -1, 2, 1, 2, 20, true, 1, 1},
      {"partner below the first health age", 1, 15, 0, 1, 2, 1, 2, 10, true, 1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The fixture is built with health switched on in every case, because the health states are
    // written below even where the case then turns the switch off.
    UnitDecisionFixture f([&](Job& j) {
      j.options.ModelOptions(45) = 1, j.options.HealthOptions(1) = 2;
      j.health_pair_table.resize(4, 2);
      j.health_pair_table.fill(1.0);
    });
    JobOptions& o = f.job().options;
    // Overrides the options after construction, so only the function under test sees the case's
    // switches.
    o.ModelOptions(45) = k.M45, o.HealthOptions(7) = k.H7, o.HealthOptions(3) = k.H3;
    f.set_age(1);
    PopulationStore& s = f.pop();
    s.na(1, kC) = k.adults;
    // Row 2 is the partner whose health and age are set below; the single case keeps the link too,
    // and its partner must then be ignored.
    s.spouse_link(1, kC) = 2;
    s.hlthstate(1, kC) = k.own;
    s.hlthstate(2, kC) = k.partner;
    s.age(2, kC) = k.partner_age;
    const UnitHealthCell h = unit_health_cell(f.job(), 1, kC, f.record(k.direction));
    EXPECT_EQ(h.modelled, k.modelled);
    EXPECT_EQ(h.cell, k.cell);
    EXPECT_EQ(h.adult_order, k.order);
  }
}

TEST(UnitHealthCell, ACoupleWithoutAPartnerRowStops) {
  UnitDecisionFixture f([](Job& j) {
    j.options.ModelOptions(45) = 1, j.options.HealthOptions(1) = 2;
    j.health_pair_table.resize(4, 2);
    j.health_pair_table.fill(1.0);
  });
  f.set_age(1);
  // Two adults, but no spouse link is written, so the partner row is 0, which the message has to
  // name.
  f.pop().na(1, kC) = 2;
  f.pop().hlthstate(1, kC) = 1;
  const std::vector<std::string> lines =
      fatal_lines([&] { unit_health_cell(f.job(), 1, kC, f.record()); });
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("partner row is 0"), std::string::npos) << lines.front();
}

}  // namespace
