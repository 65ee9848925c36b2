/*
 * Tests the yearly household step on tables whose members hold distinct values, so a result
 * reveals which member, column and factor were read. The probability of ending the year single is
 * not compared directly but pinned by draws just below and just above the expected value. Births,
 * ageing and departures are checked by comparing whole slot vectors. The fixture supplies the
 * tables, and a test changes options or rates on its own fixture before running the step, so the
 * cases do not affect one another.
 */
#include "parameters/hh_demog_annual.h"

#include <gtest/gtest.h>

#include "parameters/parameters_testing.h"

namespace {

// Model ages 20-30, table ages 16-30 and years 1996-2014; eight child slots
// (ages 0 to 7). Partnership member m holds 0.01 m + 0.001 x (table mode
// marker): year tables 0, lead column 1: 0.3, lead column 2: 0.6, so each
// source shows in the result.
struct HouseholdFixture : DerivationFixture {
  HouseholdFixture() : DerivationFixture(16, 30, 2000, 2004) {
    job().options.DemographicOptions(6) = 7;
    job().options.DemographicOptions(5) = 0.5;
    allocate();
    DerivedParameters& d = derived();
    // Table ages start four years before the model ages, so age 25 is table row 4 + 5 + 1 = 10 but
    // model row 6.
    d.table_age_offset = 20 - 16;
    for (int m = 1; m <= 14; ++m) {
      d.PartnershipRateTables(m).fill(0.01 * m);
      for (int i = 1; i <= 15; ++i) {
        d.PartnershipRateLeadTables(m)(i, 1) = 0.01 * m + 0.3;
        d.PartnershipRateLeadTables(m)(i, 2) = 0.01 * m + 0.6;
      }
    }
    // The general fill must come first, as the loop then overwrites columns 1 and 2 with the lead
    // values 0.2 and 0.4. Year 2005 is column 10 and still reads 0.1.
    d.pmort_all2.fill(0.1);
    for (int i = 1; i <= 15; ++i) {
      d.pmort_all2(i, 1) = 0.2;
      d.pmort_all2(i, 2) = 0.4;
    }
    // Partner's death in the simulation; unlike 0.1, 0.2 and 0.4, so it cannot be mistaken for a
    // value of pmort_all2.
    d.AgeYearDemographicProfiles(1).fill(0.25);
  }
};

struct Household {
  double adults;
  std::vector<int> child_ages;
};

// The starting values are ones the step does not produce, so a result it leaves unwritten can be
// recognised; birth stays -7 after an early return.
struct Outcome {
  double next_adults = -1, birth = -7;
  Vec1<double> next_children{8}, departed{8};
  int child_leaves = -1;
};

// Runs one step with both health states at 1. A child of age a goes into slot a + 1.
Outcome step(const Job& job, const Household& h, double draw, int table_mode = 0,
             int partner_exit = -1, int age = 25, int year = 2005, int group_flag = 1,
             int restriction_flag = 0) {
  Vec1<double> children(8);
  for (int a : h.child_ages) children(a + 1) = 1.0;
  Outcome o;
  HH_DEMOG_ANNUAL(job, age, year, group_flag, restriction_flag, 1, 1, h.adults, o.next_adults,
                  children, o.next_children, o.birth, o.departed, draw, table_mode, partner_exit,
                  o.child_leaves);
  return o;
}

TEST(HouseholdDemography, ProbabilityOfEndingTheYearSingle) {
  struct {
    const char* name;
    double adults;
    bool children;
    int table_mode, partner_exit, group_flag, restriction_flag;
    double subgroup_ratios, restriction;  // SimulationFrameOptions 91, 90
    // Expected probability of ending single, written out from the members read. The second lead
    // column, for a couple with children, has separation 0.05 + 0.6 and death 0.4: 0.65 * 0.6 +
    // 0.4 = 0.79.
    double m;
  } cases[] = {
      {"single, base marriage rate", 1, false, 0, -1, 1, 0, 0, 0, 1 - 0.08},
      {"single, subgroup 1 ratio", 1, false, 0, -1, 1, 0, 1, 0, 1 - 0.09},
      {"single, subgroup 0 ratio", 1, false, 0, -1, 0, 0, 1, 0, 1 - 0.10},
      {"couple, separation only", 2, false, 0, 0, 1, 0, 0, 0, 0.01},
      {"couple, subgroup 0 separation", 2, false, 0, 0, 0, 0, 1, 0, 0.03},
      {"couple, partner may die", 2, false, 0, -1, 1, 0, 0, 0, 0.01 * 0.75 + 0.25},
      {"year tables, single without children", 1, false, 1, -1, 0, 0, 0, 0, 1 - 0.11},
      {"year tables, single with children", 1, true, 1, -1, 0, 0, 0, 0, 1 - 0.12},
      {"year tables, couple", 2, false, 1, -1, 0, 0, 0, 0, 0.04 * 0.9 + 0.1},
      {"second lead column, couple", 2, true, 2, -1, 0, 0, 0, 0, 0.65 * 0.6 + 0.4},
      {"first lead column, single", 1, false, 3, -1, 0, 0, 0, 0, 1 - 0.41},
  };
  // The step ends single when the probability exceeds the draw, so 1e-9 below m must give one
  // adult and 1e-9 above it two. Together the two draws fix m to within 1e-9.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HouseholdFixture fx;
    fx.job().options.SimulationFrameOptions(91) = c.subgroup_ratios;
    fx.job().options.SimulationFrameOptions(90) = c.restriction;
    const Household h{c.adults, c.children ? std::vector<int>{2} : std::vector<int>{}};
    // The partnership step reads the woman's row 6 (age 25 - 16 + 1).
    EXPECT_EQ(step(fx.job(), h, c.m - 1e-9, c.table_mode, c.partner_exit, 25, 2005, c.group_flag,
                   c.restriction_flag)
                  .next_adults,
              1.0);
    EXPECT_EQ(step(fx.job(), h, c.m + 1e-9, c.table_mode, c.partner_exit, 25, 2005, c.group_flag,
                   c.restriction_flag)
                  .next_adults,
              2.0);
  }
  // The marriage restriction applies to subgroup 0 when asked.
  HouseholdFixture fx;
  fx.job().options.SimulationFrameOptions(91) = 1;
  fx.job().options.SimulationFrameOptions(90) = 1;
  // Without the restriction m would be 0.90 for subgroup 0 and this draw would give a marriage; a
  // marriage factor of 0 raises m to 1.
  EXPECT_EQ(step(fx.job(), {1, {}}, 0.9999, 0, -1, 25, 2005, 0, 1).next_adults, 1.0);
}

// The simulation's ratio tables: by health (SimulationFrameOptions 92 with
// HealthOptions 10; below the threshold state marriage member 13 and
// separation member 6, at or above it 14 and 7) and by children
// (SimulationFrameOptions 93: marriage 11 without and 12 with children,
// separation 4 and 5). Member m holds 0.01 m, so every member tells itself
// apart; subgroup 1 gives the ratios 9/8 and 2/1 first.
TEST(HouseholdDemography, HealthAndChildrenTablesOfTheSimulation) {
  const struct {
    const char* name;
    double subgroup_ratios, health_ratios, health_on, by_children;  // SFO 91, 92, HO 10, SFO 93
    int health_1, health_2;
    double adults;
    bool children;
    // For the first case the marriage rate is 9/8 * 13/8 * 0.08 = 0.14625, so m = 0.85375. For a
    // couple below the threshold it is 2 * 6 * 0.01 = 0.12.
    double m;
  } cases[] = {
      {"single, health below the threshold", 1, 1, 1, 0, 1, 1, 1, false,
       1 - 0.09 / 0.08 * 0.13 / 0.08 * 0.08},
      {"single, health at the threshold", 1, 1, 1, 0, 2, 1, 1, false,
       1 - 0.09 / 0.08 * 0.14 / 0.08 * 0.08},
      {"single, the larger state counts", 1, 1, 1, 0, 1, 3, 1, false,
       1 - 0.09 / 0.08 * 0.14 / 0.08 * 0.08},
      {"couple, health below the threshold", 1, 1, 1, 0, 1, 1, 2, false, 2.0 * 6.0 * 0.01},
      {"couple, health at the threshold", 1, 1, 1, 0, 1, 2, 2, false, 2.0 * 7.0 * 0.01},
      {"health ratios without health modelled", 1, 1, 0, 0, 1, 1, 2, false, 2.0 * 0.01},
      {"single without children, by children", 0, 0, 0, 1, 1, 1, 1, false, 1 - 0.11},
      {"single with children, by children", 0, 0, 0, 1, 1, 1, 1, true, 1 - 0.12},
      {"couple without children, by children", 0, 0, 0, 1, 1, 1, 2, false, 0.04},
      {"couple with children, by children", 0, 0, 0, 1, 1, 1, 2, true, 0.05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HouseholdFixture fx;
    OptionRecord& sf = fx.job().options.SimulationFrameOptions;
    sf(91) = c.subgroup_ratios;
    sf(92) = c.health_ratios;
    sf(93) = c.by_children;
    fx.job().options.HealthOptions(10) = c.health_on;
    // State 1 is below the threshold, states 2 and 3 are not; the case with states 1 and 3 shows
    // that the larger one decides.
    fx.job().options.HealthOptions(11) = 2;
    // The call below passes partner_exit 0, which keeps the partner's death of 0.25 out, so a
    // couple's m is the separation rate alone.
    for (const double draw : {c.m - 1e-9, c.m + 1e-9}) {
      Vec1<double> children(8), next_children(8), departed(8);
      if (c.children) children(3) = 1.0;
      double next_adults = -1, birth = 0;
      int leaves = 0;
      HH_DEMOG_ANNUAL(fx.job(), 25, 2005, 1, 0, c.health_1, c.health_2, c.adults, next_adults,
                      children, next_children, birth, departed, draw, 0, 0, leaves);
      EXPECT_EQ(next_adults, draw < c.m ? 1.0 : 2.0) << draw;
    }
  }
}

// Follows children through a year: who is born, who moves up a slot, who leaves from the last slot
// and who goes with the partner. At the top age a couple with one child ends single; NINT(0.5) = 1
// child is dropped, which is why no child is expected there.
TEST(HouseholdDemography, BirthsAgeingAndLeavingChildren) {
  // Birth probabilities: singles without children 0.6 in the year tables and
  // 0.7 in lead column 1 (0 in lead column 2), singles with four or more p4,
  // all others 0.
  struct {
    const char* name;
    double adults;
    const char* child_ages;  // one digit per child
    // The birth depends on the rescaled draw: 0.46 / 0.92 = 0.5 lies between the p4 values 0.49
    // and 0.51, so those cases fall on either side of a birth.
    double draw;
    int partner_exit, year;
    bool top_age;  // DemographicOptions element 1 at 26: from age 25 every unit ends single
    double p4;
    double next_adults, birth;
    const char* next_child_ages;
    const char* departed_ages;
    int child_leaves;
  } cases[] = {
      // m = 0.92 for singles: draw 0.46 stays single with d = 0.5.
      {"single stays single, birth from draw / m", 1, "0123", 0.46, -1, 2005, false, 0.51, 1, 1,
       "01234", "", 0},
      {"no birth above the probability", 1, "0123", 0.46, -1, 2005, false, 0.49, 1, 0, "1234", "",
       0},
      {"seven children use the four-or-more table", 1, "0123456", 0.46, -1, 2005, false, 0.51, 1, 1,
       "01234567", "", 0},
      {"a child in the last slot leaves", 1, "7", 0.5, -1, 2005, false, 0, 1, 0, "", "", 1},
      {"draw 0 gives a birth at probability 0", 1, "1", 0.0, -1, 2005, false, 0, 1, 1, "02", "", 0},
      {"top age: a couple ends single, d = draw", 2, "1", 0.3, -1, 2005, true, 0, 1, 0, "", "", 0},
      {"top age in the lead year reads lead column 1", 1, "", 0.65, -1, 1994, true, 0, 1, 1, "0",
       "", 0},
      {"marriage returns early, partner_exit 0", 1, "12", 0.95, 0, 2005, false, 1, 2, -7, "", "",
       0},
      {"marriage, partner_exit -1 runs on", 1, "12", 0.95, -1, 2005, false, 1, 2, 0, "23", "", 0},
      // A couple of three children dissolves (m = 0.2575 with the partner's
      // death, 0.01 without): NINT(1.5) = 2 children leave, the oldest first.
      {"dissolved, departed reported", 2, "025", 0.001, 0, 2005, false, 0, 1, 0, "1", "36", 0},
      {"dissolved, partner died", 2, "025", 0.001, -1, 2005, false, 0, 1, 0, "1", "", 0},
      {"dissolved for certain, children stay", 2, "025", 0.5, 1, 2005, false, 0, 1, 0, "136", "",
       0},
  };
  // Turns a string of ages into slots, digit a into slot a + 1; an empty string gives a household
  // without children.
  auto slots = [](const char* ages) {
    Vec1<double> v(8);
    for (const char* a = ages; *a; ++a) v(*a - '0' + 1) = 1.0;
    return v;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HouseholdFixture fx;
    // At 26 the rule applies from age 25, the age used here; 200 keeps it out of reach.
    fx.job().options.DemographicOptions(1) = c.top_age ? 26 : 200;
    DerivedParameters& d = fx.derived();
    // Member 6 is for singles without children, member 10 for singles with four or more.
    d.BirthRateTables(6).fill(0.6);
    d.BirthRateTables(10).fill(c.p4);
    // 1994 reads this column. The case draws 0.65 with m = 1, so d = 0.65 gives a birth at 0.7 but
    // would give none at the 0.6 of the year tables.
    for (int i = 1; i <= 15; ++i) d.BirthRateLeadTables(6)(i, 1) = 0.7;
    Outcome o;
    HH_DEMOG_ANNUAL(fx.job(), 25, c.year, 1, 0, 1, 1, c.adults, o.next_adults, slots(c.child_ages),
                    o.next_children, o.birth, o.departed, c.draw, 0, c.partner_exit,
                    o.child_leaves);
    EXPECT_EQ(o.next_adults, c.next_adults);
    // For the marriage with partner_exit 0 the expected -7 shows that the step returned before
    // deciding a birth.
    EXPECT_EQ(o.birth, c.birth);
    EXPECT_EQ(o.next_children.storage(), slots(c.next_child_ages).storage());
    EXPECT_EQ(o.departed.storage(), slots(c.departed_ages).storage());
    EXPECT_EQ(o.child_leaves, c.child_leaves);
  }
}

TEST(HouseholdDemography, FractionalChildCountMatchesNoBirthClass) {
  HouseholdFixture fx;
  // With every birth rate at 1, a result of 0 can come only from the refusal of a fractional
  // count, here 3.5; cut to 3 it would give a birth.
  for (int m = 1; m <= 10; ++m) fx.derived().BirthRateTables(m).fill(1.0);
  Vec1<double> children(8), next(8), departed(8);
  children(1) = children(2) = children(3) = 1.0;
  children(4) = 0.5;
  double next_adults = 0, birth = -7;
  int leaves = -1;
  HH_DEMOG_ANNUAL(fx.job(), 25, 2005, 1, 0, 1, 1, 1.0, next_adults, children, next, birth,
                  departed, 0.1, 0, -1, leaves);
  EXPECT_EQ(birth, 0.0);
}

TEST(HouseholdDemography, StopsOnTablesItCannotRead) {
  HouseholdFixture fx;
  // Drops pmort_all2, which the table modes require even for a single woman, although only couples
  // use its value.
  release_derivation_lifetime_arrays(fx.derived());
  EXPECT_EQ(fatal_lines([&] { step(fx.job(), {1, {}}, 0.5, 1); }),
            (std::vector<std::string>{"pmort_all2 not allocated when evaluating fertility probabilities",
                                      "contact TOVEK for support"}));
  // From the top age on the tables of the marital step are not read.
  fx.job().options.DemographicOptions(1) = 26;
  // The probability is 1 from this age on and is returned before the array is asked for; the birth
  // rates are still read.
  EXPECT_NO_THROW(step(fx.job(), {1, {}}, 0.5, 1));
  // Ages and years outside the tables stop with a message, never a stray read.
  HouseholdFixture fy;
  // Age 31 is row 16 of 15.
  EXPECT_THROW(step(fy.job(), {1, {}}, 0.5, 0, -1, 31, 2005), FatalStop);
  // 2015 is column 20 of 19.
  EXPECT_THROW(step(fy.job(), {1, {}}, 0.5, 0, -1, 25, 2015), FatalStop);
  // 1993 is column -2, one before the first lead year.
  EXPECT_THROW(step(fy.job(), {1, {}}, 0.5, 0, -1, 25, 1993), FatalStop);
  // 1995 is a lead year, which the general range check lets through; it stops because mode 1 reads
  // partnership tables that begin in 1996.
  EXPECT_THROW(step(fy.job(), {1, {}}, 0.5, 1, -1, 25, 1995), FatalStop);
}

}  // namespace
