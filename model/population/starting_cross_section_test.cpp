/*
 * Runs the set-up of the starting population on small hand-made record files and checks what it
 * builds or how it refuses. A test makes a job, sets its options and random draws, writes records
 * to starting_pop.dat and calls initialise_starting_population; those steps come before the call
 * because the call reads them. Results are then read from the population store, from the
 * innovation records, from the console text, or from the lines that fatal_lines collects when the
 * set-up stops. Later tests run the set-up again from a kept copy, or at one and eight threads,
 * and compare the stores bit for bit.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <span>
#include <vector>

#include "population/kept_starting_population.h"
#include "population/population_store.h"
#include "population/starting_cross_section_units.h"
#include "population/starting_population.h"
#include "population/starting_population_test_job.h"
#include "testing/fatal_lines.h"

namespace {

// Six records: a couple (persons 1 and 2, 2 copies each, equal earnings),
// a record with no copies, a record of 3 copies spread over two lines with
// three children aged 4, one in region 0 and one of a single copy.
std::vector<StartingRecordText> six_records() {
  // The third argument of single_adult is the record's weight, and the tests expect one copy per
  // 1000 of it, rounded: 2000 gives 2 copies, 1400 gives 1 and 400 gives none.
  StartingRecordText first = single_adult(1, 40, 2000);
  first.fields[5] = 2;
  first.fields[10] = 5200;
  // Field 10 is the person's own yearly earnings and field 13 the partner's. The two records of
  // the couple mirror each other, so both add up to 5,200 + 10,400 = 15,600 a year, which is 300 a
  // week on either row.
  first.fields[13] = 10400;
  StartingRecordText second = single_adult(2, 38, 2000);
  // Field 2 at 1 sets the second record of a couple apart from the first. Both records also need
  // field 5, the number of adults, at 2.
  second.fields[2] = 1;
  second.fields[5] = 2;
  second.fields[10] = 10400;
  second.fields[13] = 5200;
  StartingRecordText omitted = single_adult(3, 30, 400);
  omitted.fields[10] = 520;
  StartingRecordText three = single_adult(4, 50, 3000);
  three.lines = 2;
  three.fields[10] = 2600;
  // Child counts start at field 38 for age 0, so 37 + 5 is the count of children aged 4.
  three.fields[37 + 5] = 3;
  StartingRecordText region0 = single_adult(5, 60, 1000);
  region0.fields[8] = 0;
  region0.fields[10] = 1040;
  StartingRecordText young = single_adult(6, 25, 1400);
  young.fields[10] = 520;
  return {first, second, omitted, three, region0, young};
}

// The population size of 9 is the sum of the copies the weights give, 2 + 2 + 0 + 3 + 1 + 1, so no
// copy is cut. Changing a weight in six_records means changing this number and the expected rows.
struct SixRecordJob : StartingPopulationTestJob {
  SixRecordJob() : StartingPopulationTestJob(9) { write_records(six_records()); }
};

// Checks the whole path from weights to rows. Copies are laid out in waves: the first takes one
// copy of each record that has any (rows 1 to 5), the second the couple and person 4 again (rows 6
// to 8), the third person 4 once more (row 9).
TEST(StartingCrossSection, SixRecordsBecomeNineRows) {
  SixRecordJob t;
  initialise_starting_population(t.job, t.services);
  const PopulationStore& s = t.store();
  ASSERT_EQ(s.unit_count, 9);
  EXPECT_EQ(s.years_held, 3);
  EXPECT_EQ(s.reference_period, 1);
  const int R = 1;
  struct Row {
    double psnno, ben_unit, age, region, humcap;
  };
  // Person numbers of the wave copies start above every earlier one; the
  // couple keeps its later partner as reference adult in both copies.
  const Row expected[] = {
      {1, 2, 40, 1, 300}, {2, 2, 38, 1, 300},  {4, 4, 50, 1, 50},
      {5, 5, 60, 0, 20},  {6, 6, 25, 1, 10},   {7, 8, 40, 1, 300},
      {8, 8, 38, 1, 300}, {10, 10, 50, 1, 50}, {11, 11, 50, 1, 50},
  };
  for (int row = 1; row <= 9; ++row) {
    const Row& e = expected[row - 1];
    SCOPED_TRACE(row);
    EXPECT_EQ(s.psnno(row), e.psnno);
    EXPECT_EQ(s.ben_unit(row, R), e.ben_unit);
    EXPECT_EQ(s.age(row, R), e.age);
    EXPECT_EQ(s.region(row, R), e.region);
    // Weekly earnings of the unit, from yearly ones divided by 52: 2,600 gives 50, 1,040 gives 20
    // and 520 gives 10.
    EXPECT_NEAR(s.humcap(row, R), e.humcap, 1e-9);
    EXPECT_EQ(s.yrenter(row), 2015);
  }
  // Three children aged 4 end at ages 4, 5 and 3, at the history index after
  // the person's own (age 50: age period 31, history index 33).
  const Innovations& in = t.job.innovations;
  // These rows are the three copies of the fourth record, one from each wave, so the children have
  // to be placed alike in the later copies as well.
  for (int row : {3, 8, 9}) {
    SCOPED_TRACE(row);
    for (int slot = 1; slot <= 18; ++slot) {
      // Slot 1 is age 0, so slots 4, 5 and 6 are ages 3, 4 and 5. One age holds one child, which
      // is why the second and third child move to neighbouring ages.
      const double expected_count = (slot == 4 || slot == 5 || slot == 6) ? 1 : 0;
      EXPECT_EQ(in.children_by_age(row, 34, slot), expected_count) << slot;
      EXPECT_EQ(in.children_by_age(row, 1, slot), 0) << slot;
    }
    EXPECT_EQ(in.adults_by_age(row, 34), 1);
    // Health states are held by age period without the two extra history places, so the index for
    // age 50 is 31 here and not 33 or 34.
    EXPECT_EQ(in.health_state_by_age(row, 31), 1);
  }
  // Age 40 is age period 21; two more gives its own history index, and one more the place where
  // the observed household goes.
  EXPECT_EQ(in.adults_by_age(1, 21 + 2 + 1), 2);
  // One record of six has no copy, 1 / 6 = 0.1667. The weighted share below is that record's
  // weight over the total, 400 / 9,800 = 0.0408.
  EXPECT_NE(
      t.console_text().find("proportion of sample population omitted from simulation =  0.1667\n"),
      std::string::npos)
      << t.console_text();
  EXPECT_NE(
      t.console_text().find("proportion of weighted sample omitted from simulation =  0.0408\n"),
      std::string::npos);
}

// Two weights of 1000 fill the two rows exactly, so both shares must still be printed, as zero,
// when no record is left out.
TEST(StartingCrossSection, NoOmissionPrintsZeroProportions) {
  StartingPopulationTestJob t(2);
  t.write_records({single_adult(1, 30, 1000), single_adult(2, 31, 1000)});
  initialise_starting_population(t.job, t.services);
  EXPECT_NE(
      t.console_text().find("proportion of sample population omitted from simulation =  0.0000\n"),
      std::string::npos);
  EXPECT_NE(
      t.console_text().find("proportion of weighted sample omitted from simulation =  0.0000\n"),
      std::string::npos);
}

// Each case breaks one rule on an otherwise plain single adult and compares the first line of the
// stop, which tells the kinds of failure apart. The two age cases share a line because both are
// refused as bad reference data.
TEST(StartingCrossSection, StopsOnBadRecords) {
  struct Case {
    const char* name;
    std::vector<StartingRecordText> records;
    int record_count;
    double region_check;
    std::string first_line;
  };
  // Region 0 is refused here because its case turns the region check on;
  // RegionZeroIsKeptWithTheCheckOff covers the same record without it.
  StartingRecordText region0 = single_adult(1, 30, 1000);
  region0.fields[8] = 0;
  StartingRecordText region9 = single_adult(1, 30, 1000);
  region9.fields[8] = 9;
  StartingRecordText infant = single_adult(1, 0.2, 1000);
  StartingRecordText too_young = single_adult(1, 15, 1000);
  const Case cases[] = {
      {"short file",
       {single_adult(1, 30, 1000)},
       2,
       0,
       "Insufficient data reading cross-sectional population stats"},
      {"region 0 checked", {region0}, 1, 1, "regional identifier set below 1 for at least one"},
      {"region too high", {region9}, 1, 1, "regional identifier too high for at least one"},
      {"age below 1",
       {infant},
       1,
       0,
       "problem loading in data for reference population cross-section"},
      {"age below the model",
       {too_young},
       1,
       0,
       "problem loading in data for reference population cross-section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartingPopulationTestJob t(2);
    t.job.options.SimulationFrameOptions(78) = c.region_check;
    // Three is the highest region number accepted, so region 9 is too high.
    t.job.options.EconomyOptions(64) = 3;
    t.write_records(c.records);
    // The count is set apart from the records written: in the short-file case it asks for 2
    // records while the file holds 1, and the reading runs out of data.
    t.job.settings.starting_record_count = c.record_count;
    const auto lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.first_line);
  }
}

// Money the model cannot hold below zero is refused naming the record and the
// field; wealth (a debt) and business wealth outside a pension pot are taken.
TEST(StartingCrossSection, NegativeMoneyThatCannotBeHeldStops) {
  struct Case {
    const char* name;
    int field;
    double value;
    bool business_in_pot;
    std::string expected;  // the line naming the record; empty: taken
    // Stands last with a default so that the other rows can leave it out. At 0 the balance in
    // field 34 is not read, and the same -3 that stops the run in one case is accepted in another.
    double insurance = 1;  // EmploymentOptions element 25: the balance of field 34 read
  };
  const Case cases[] = {
      {"occupational pension", 23, -50000, false,
       "record 1: occupational pension -50000 (field 23); expected 0 or more"},
      {"personal pension", 24, -1, false, "record 1: personal pension -1 (field 24); expected 0 or more"},
      {"state second-tier value", 25, -0.5, false,
       "record 1: state second-tier pension value -0.5 (field 25); expected 0 or more"},
      {"savings balance", 31, -200, false,
       "record 1: tax-favoured savings balance -200 (field 31); expected 0 or more"},
      {"unemployment insurance", 34, -3, false,
       "record 1: unemployment-insurance balance -3 (field 34); expected 0 or more"},
      {"unemployment insurance not modelled, so not read", 34, -3, false, "", 0},
      {"business wealth in the pot", 32, -100, true,
       "record 1: business wealth -100 (field 32); expected 0 or more"},
      {"business wealth as wealth", 32, -100, false, ""},
      {"wealth in debt", 9, -5000, false, ""},
      {"a pension of zero", 23, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartingPopulationTestJob t(1);
    t.job.options.EmploymentOptions(25) = c.insurance;
    // These three options together put business wealth inside a pension pot. Without them field 32
    // counts as ordinary wealth, which may be negative, so the same -100 passes.
    if (c.business_in_pot) {
      t.job.options.SelfEmploymentOptions(1) = 1;
      t.job.options.SelfEmploymentOptions(2) = 1;
      t.job.options.ModelOptions(26) = 1;
    }
    StartingRecordText r = single_adult(1, 40, 1000);
    r.fields[c.field] = c.value;
    t.write_records({r});
    // An empty expected text marks a value that must be accepted, for which it is enough that the
    // set-up finishes without a stop.
    if (c.expected.empty()) {
      EXPECT_NO_THROW(initialise_starting_population(t.job, t.services));
      continue;
    }
    const auto lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
    // The stop has three lines: the general message first and, last, the one that names the file,
    // the record and the field. The size is asserted before lines[2] is read.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "problem loading in data for reference population cross-section");
    EXPECT_NE(lines[2].find("starting_pop.dat\", " + c.expected), std::string::npos) << lines[2];
  }
}

// The unit takes its money from its reference adult's record (the retired
// one here), not the sum, and the partner's row repeats it from the start.
TEST(StartingCrossSection, APartnerRowRepeatsTheReferenceAdultsMoney) {
  StartingPopulationTestJob t(2);
  t.job.options.ModelOptions(11) = 1;  // occupational pensions held
  t.job.options.SimulationFrameOptions(35) = 1;
  t.job.options.EmploymentOptions(8) = 1;
  t.job.options.EmploymentOptions(10) = 1;
  StartingRecordText partner = single_adult(1, 50, 1000);
  StartingRecordText reference = single_adult(2, 52, 1000);
  // Both records carry the couple's marks; which of the two is the reference adult is decided by
  // the set-up and not by field 2, since both have it at 1.
  for (StartingRecordText* r : {&partner, &reference}) {
    r->fields[2] = 1;
    r->fields[5] = 2;
  }
  // The partner's own amounts differ from the reference adult's so that a mistake would show: the
  // partner's 5,200 would give 100 a week, and a sum of both would give 300 in place of 200.
  partner.fields[9] = 5200;
  partner.fields[23] = 1040;
  reference.fields[9] = 10400;
  reference.fields[23] = 2080;
  reference.fields[21] = 1;  // retired
  t.write_records({partner, reference});
  initialise_starting_population(t.job, t.services);
  const PopulationStore& s = t.store();
  ASSERT_EQ(s.unit_count, 2);
  // Both rows point to person 2, the retired one, although person 1 comes first in the file.
  EXPECT_EQ(s.ben_unit(1, 1), 2);
  EXPECT_EQ(s.ben_unit(2, 1), 2);
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    EXPECT_NEAR(s.w(row, 1), 200, 1e-9);      // 10,400 a year
    EXPECT_NEAR(s.OPpenb(row, 1), 40, 1e-9);  // 2,080 a year
    // The total is the wealth and the pension together, 200 + 40.
    EXPECT_NEAR(s.w2(row, 1), 240, 1e-9);
  }
}

// Counterpart of the region case in StopsOnBadRecords: with the check left off, 0 is stored as it
// was read and is not moved to a valid region.
TEST(StartingCrossSection, RegionZeroIsKeptWithTheCheckOff) {
  StartingPopulationTestJob t(1);
  StartingRecordText r = single_adult(1, 30, 1000);
  r.fields[8] = 0;
  t.write_records({r});
  initialise_starting_population(t.job, t.services);
  EXPECT_EQ(t.store().region(1, 1), 0);
}

TEST(StartingCrossSection, ChildrenWithoutAnEmptyAgeStop) {
  StartingPopulationTestJob t(1);
  t.job.options.DemographicOptions(6) = 1;  // child ages 0 and 1
  StartingRecordText r = single_adult(1, 30, 1000);
  // Three children aged 0 with two ages to hold them: one stays at 0, one moves to 1 and the third
  // has no free age, so the set-up stops.
  r.fields[38] = 3;
  t.write_records({r});
  const auto lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("no age from 0 to 1 is left without a child"), std::string::npos)
      << lines[1];
}

// The option is the highest child age, so 21 means ages 0 to 21, 22 in all. The record written is
// valid, so the stop comes from the option and not from the data.
TEST(StartingCrossSection, TooManyChildAgesForTheRecordStop) {
  StartingPopulationTestJob t(1);
  t.job.options.DemographicOptions(6) = 21;
  t.write_records({single_adult(1, 30, 1000)});
  const auto lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("gives 22 child ages"), std::string::npos);
}

// An age above the model's last is brought down to 100 and is not refused, unlike an age that is
// too low.
TEST(StartingCrossSection, OldestAgeIsCapped) {
  StartingPopulationTestJob t(1);
  t.write_records({single_adult(1, 107, 1000)});
  initialise_starting_population(t.job, t.services);
  EXPECT_EQ(t.store().age(1, 1), 100);
  // The last age has no later history index: the observed household (single)
  // stands at the current one, the last.
  const Innovations& in = t.job.innovations;
  // Elsewhere the observed household goes one place after the person's own history index. Here
  // that place would lie past the end of the array, so the last index is used.
  EXPECT_EQ(in.adults_by_age(1, static_cast<int>(in.adults_by_age.extent(2))), 1);
}

// Checks how a reported state can be lowered by a random draw. A reported 3 is kept below 0.7; the
// rest of the draw is then tried against state 2, which takes it up to 0.7 + 0.3 x 0.6 = 0.88. So
// 0.2 gives 3, 0.8 gives 2 and 0.95 falls through to 1. A reported 1 stays 1 whatever the draw.
TEST(StartingCrossSection, HealthStateFromReportedStateAndDraw) {
  struct Case {
    double reported, draw, expected;
  };
  // Reporting probabilities 0.5 of state 1, 0.6 of state 2, 0.7 of state 3.
  const Case cases[] = {
      {1, 0.99, 1}, {3, 0.2, 3}, {3, 0.8, 2}, {3, 0.95, 1}, {2, 0.55, 2}, {2, 0.65, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported * 100 + c.draw);
    StartingPopulationTestJob t(1);
    // Fills HealthOptions 61 to 63 with 0.5, 0.6 and 0.7.
    for (int k = 1; k <= 3; ++k) t.job.options.HealthOptions(60 + k) = 0.4 + 0.1 * k;
    // The draw for the health state is set in column kAges although the person is 20 and the
    // result is read at age period 1. The carer test sets its draw at the person's own period
    // instead.
    t.job.innovations.health_draws(1, StartingPopulationTestJob::kAges) = c.draw;
    StartingRecordText r = single_adult(1, 20, 1000);
    r.fields[36] = c.reported;
    t.write_records({r});
    initialise_starting_population(t.job, t.services);
    EXPECT_EQ(t.job.innovations.health_state_by_age(1, 1), c.expected);
  }
  StartingPopulationTestJob t(1);
  StartingRecordText r = single_adult(1, 30, 1000);
  // A reported state of 0 matches none of the states 1 to 3 and has to stop the run before it
  // reaches the store.
  r.fields[36] = 0;
  t.write_records({r});
  const auto lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "at least one adult in reference period assigned a health state of zero");
}

TEST(StartingCrossSection, CarerDrawIsRescaled) {
  for (const double draw : {0.2, 0.9}) {
    SCOPED_TRACE(draw);
    StartingPopulationTestJob t(1);
    t.job.options.HealthOptions(25) = 3;  // every health state may care
    t.job.options.HealthOptions(42) = 0;  // p = 0.5
    StartingRecordText r = single_adult(1, 30, 1000);
    // Age 30 is age period 11, the column in which both the draw and the carer status of this
    // person are found.
    t.job.innovations.health_draws(1, 11) = draw;
    t.write_records({r});
    initialise_starting_population(t.job, t.services);
    const bool carer = draw < 0.5;
    EXPECT_EQ(t.job.innovations.carer_status_by_age(1, 11), carer ? 1 : 0);
    EXPECT_NEAR(t.job.innovations.health_draws(1, 11), carer ? draw / 0.5 : (draw - 0.5) / 0.5,
                1e-12);
  }
}

// The level is the first whose cumulative probability exceeds the draw: 0.5, 0.731 and 0.881 bound
// levels 1 to 3, and the rest is level 4. With two categories the bound of level 1 rises to 0.5 /
// 0.731 = 0.684, so 0.6 gives level 1 instead of 2.
TEST(StartingCrossSection, EducationLevelFromTheOrderedLogit) {
  struct Case {
    bool all_four;
    double draw;
    double expected;
  };
  // Cut points 0, 1, 2 with index 0: probabilities 0.5, 0.231, 0.150, 0.119.
  const Case cases[] = {{true, 0.4, 1},  {true, 0.6, 2},  {true, 0.8, 3},
                        {true, 0.95, 4}, {false, 0.6, 1}, {false, 0.7, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    StartingPopulationTestJob t(1);
    JobOptions& o = t.job.options;
    o.ModelOptions(62) = 1;
    o.EducationOptions(1) = 4;
    o.EducationOptions(10) = 1;
    // Elements 11 to 14 switch the four categories on; the two-category cases leave 13 and 14 at
    // 0.
    for (int k = 11; k <= 14; ++k) o.EducationOptions(k) = (c.all_four || k <= 12) ? 1 : 0;
    o.StartingPopulationOptions(113) = 1;
    o.StartingPopulationOptions(114) = 2;
    // The second extent matches the four education levels set in EducationOptions(1). The table is
    // sized and filled here, before the set-up runs.
    t.job.derived.NonGraduateWageProfile.resize(StartingPopulationTestJob::kAges, 4, 2);
    t.job.derived.NonGraduateWageProfile.fill(1.0);
    t.job.innovations.labour_status_draws(1, 1) = c.draw;
    t.write_records({single_adult(1, 30, 1000)});
    initialise_starting_population(t.job, t.services);
    // Two categories: 0.5 and 0.231 renormalised, 0.684 and 0.316.
    for (int stage = 1; stage <= 5; ++stage) EXPECT_EQ(t.store().education(1, stage), c.expected);
  }
}

// Yearly earnings of 0.02 count as observed and are kept, while 0.01 counts as missing and is
// replaced by a wage drawn for the person. The two values fix both sides of the limit.
TEST(StartingCrossSection, ObservedEarningsAreKeptAndSmallOnesImputed) {
  StartingPopulationTestJob t(2);
  StartingRecordText kept = single_adult(1, 30, 1000);
  kept.fields[10] = 0.02;
  StartingRecordText imputed = single_adult(2, 30, 1000);
  imputed.fields[10] = 0.01;
  imputed.fields[11] = 5;                         // log-wage mean
  imputed.fields[12] = -40;                       // participation index: no selection term
  t.job.options.SimulationFrameOptions(18) = 40;  // age 30 takes the younger parameters
  t.job.options.SimulationFrameOptions(26) = 0.5;
  t.job.options.SimulationFrameOptions(27) = 0.3;
  t.job.innovations.wage_shocks(2, 11) = 1.0;
  t.write_records({kept, imputed});
  initialise_starting_population(t.job, t.services);
  EXPECT_NEAR(t.store().humcap(1, 1), 0.0, 0.005);  // 0.02 / 52, rounded to cents
  // The log wage is the mean 5 plus 0.4, which follows from the shock of 1.0 and the two options
  // set to 0.5 and 0.3. exp(5.4) is about 221.41; over 52 weeks that is 4.258, rounded to 4.26.
  EXPECT_NEAR(t.store().humcap(2, 1), std::round(100 * std::exp(5 + 0.4) / 52) / 100, 1e-9);
}

// Turns a weekly state pension value into qualifying years (cp1) and the excess over a full
// pension (cp2). For one adult, 50 of 100 gives 15 of 30 years, and 130 gives all 30 with 30 left
// over.
TEST(StartingCrossSection, StateSecondTierValueBecomesQualifyingYears) {
  struct Case {
    double adults, value;
    double cp1, cp2;
  };
  // Full basic pension 100 (single), 160 (couple, full years), 30 years.
  const Case cases[] = {
      {1, 50, 15, 0}, {1, 130, 30, 30}, {2, 120, 22.5, 0}, {2, 180, 54, 0}, {2, 260, 60, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    StartingPopulationTestJob t(2);
    JobOptions& o = t.job.options;
    o.PensionOptions(21) = 1;
    o.PensionOptions(23) = 1;
    o.PensionOptions(93) = 100;
    o.PensionOptions(94) = 160;
    o.PensionOptions(95) = 30;
    o.StatePensionOptions(6) = 1e6;
    StartingRecordText r = single_adult(1, 70, 1000);
    r.fields[5] = c.adults;
    r.fields[25] = c.value;
    StartingRecordText partner = single_adult(2, 70, 1000);
    partner.fields[2] = 1;
    partner.fields[5] = c.adults;
    partner.fields[25] = c.value;  // the unit's value, on both records of a couple
    std::vector<StartingRecordText> records{r};
    if (c.adults > 1.5) records.push_back(partner);
    // The job is made for 2 rows; a case with a single adult has one record, so the size is
    // brought down to match.
    t.job.settings.population_size = static_cast<int>(records.size());
    t.write_records(records);
    initialise_starting_population(t.job, t.services);
    ASSERT_TRUE(t.store().cp1.present());
    EXPECT_NEAR(t.store().cp1(1, 1), c.cp1, 1e-9);
    EXPECT_NEAR(t.store().cp2(1, 1), c.cp2, 1e-9);
  }
}

// Couples whose partners get different copy counts: each copy made without
// its partner forms a unit of its own, never one with a stranger.
TEST(StartingCrossSection, PartnerCopiedAloneGetsAUnitOfItsOwn) {
  // The reference adult copied more often than its partner, then the partner
  // more often than the reference adult.
  for (const bool reference_more : {true, false}) {
    SCOPED_TRACE(reference_more);
    StartingPopulationTestJob t(6);
    // With 3000 against 1000 one partner gets three copies and the other one. The single adult's
    // two copies bring the total to the six rows in both rounds.
    StartingRecordText a = single_adult(1, 40, reference_more ? 3000 : 1000);
    a.fields[5] = 2;
    a.fields[10] = 9000;
    StartingRecordText b = single_adult(2, 40, reference_more ? 1000 : 3000);
    b.fields[2] = 1;
    b.fields[5] = 2;
    StartingRecordText c = single_adult(3, 40, 2000);
    t.write_records({a, b, c});
    initialise_starting_population(t.job, t.services);
    const PopulationStore& s = t.store();
    ASSERT_EQ(s.unit_count, 6);
    for (int row = 1; row <= 6; ++row) {
      SCOPED_TRACE(row);
      int members = 0;
      for (int other = 1; other <= 6; ++other)
        if (s.ben_unit(other, 1) == s.ben_unit(row, 1)) ++members;
      // The three records are all aged 40, so one history index serves whichever person a row is a
      // copy of. A copy made without its partner must also have its adult count down to one, or
      // the member count would not agree.
      const bool couple = t.job.innovations.adults_by_age(row, 21 + 2 + 1) > 1.5;
      EXPECT_EQ(members, couple ? 2 : 1);
      // The unit number has to be the person number of someone in the store. A partner copied
      // alone would fail this if it kept the number of a reference adult who has no copy in that
      // wave.
      bool reference_found = false;
      for (int other = 1; other <= 6; ++other)
        if (s.psnno(other) == s.ben_unit(row, 1)) reference_found = true;
      EXPECT_TRUE(reference_found);
    }
    // In the first wave both partners are present, so rows 1 and 2 form the couple under person 1
    // in either round.
    EXPECT_EQ(s.ben_unit(1, 1), 1);
    EXPECT_EQ(s.ben_unit(2, 1), 1);
  }
}

// A record count that ends between the two records of a couple leaves the
// first partner without the other: the stop names the record and the count.
TEST(StartingCrossSection, ACoupleCutByTheRecordCountStops) {
  StartingPopulationTestJob t(3);
  StartingRecordText a = single_adult(1, 40, 1000);
  a.fields[5] = 2;
  StartingRecordText b = single_adult(2, 38, 1000);
  b.fields[2] = 1;
  b.fields[5] = 2;
  // The single adult comes first so that position in the file and person number differ: the stop
  // has to say record 2 for person 1. A count of 2 then leaves the partner, record 3, unread.
  t.write_records({single_adult(3, 30, 1000), a, b});
  t.job.settings.starting_record_count = 2;
  const auto lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
  const std::vector<std::string> expected = {
      "cannot find spouse when initialising cross-sectional population",
      "record 2 (person 1) is in a couple with benefit unit 1, which no other of the 2 records "
      "read shares",
      "expected both partners of each couple among the records read: the first 2 of "
      "starting_pop.dat (element 9 of the job_settings row)"};
  EXPECT_EQ(lines, expected);
}

// Two weights of 3000 ask for 3 + 3 = 6 rows where 3 fit, so 3 are not made. Both records lose
// copies because the rows are filled in waves: record 1 gets two and record 2 gets one. The run
// goes on and only reports the cut.
TEST(StartingCrossSection, CopyCountsCutAtThePopulationSizeAreReported) {
  StartingPopulationTestJob t(3);
  t.write_records({single_adult(1, 40, 3000), single_adult(2, 40, 3000)});
  initialise_starting_population(t.job, t.services);
  EXPECT_EQ(t.store().unit_count, 3);
  EXPECT_NE(t.console_text().find("copies of 2 records of the starting cross-section cut at the "
                                  "population size of 3 rows (3 rows not made)"),
            std::string::npos)
      << t.console_text();
}

TEST(StartingCrossSection, DisabledChildrenStayAtTheFirstHistoryIndex) {
  StartingPopulationTestJob t(1);
  // With the first table age at 0 the two extra history places fall away. A person aged 20 is then
  // at history index 1, and the observed household goes to index 2.
  t.job.settings.first_table_age = 0;
  StartingRecordText r = single_adult(1, 20, 1000);
  r.fields[38] = 1;
  // Field 60 is the count of disabled children aged 0, as field 38 is that of children aged 0. The
  // disabled child is recorded at index 1, one place before the child itself.
  r.fields[60] = 1;
  t.write_records({r});
  initialise_starting_population(t.job, t.services);
  EXPECT_EQ(t.job.innovations.disabled_children_by_age(1, 1, 1), 1);
  EXPECT_EQ(t.job.innovations.children_by_age(1, 2, 1), 1);
  EXPECT_EQ(t.job.innovations.children_by_age(1, 1, 1), 0);
}

TEST(StartingCrossSection, ReusedInnovationRecordsAreResetFirst) {
  StartingPopulationTestJob t(1);
  t.job.settings.innovations_from_base_files = 1;
  // Values that the set-up would not write stand in for records left from earlier use. For a
  // person aged 30 the household goes to index 14, so a 0 at index 5 can only come from the reset.
  t.job.innovations.adults_by_age.fill(7);
  t.job.innovations.disability_age_mark.fill(5);
  t.write_records({single_adult(1, 30, 1000)});
  initialise_starting_population(t.job, t.services);
  EXPECT_EQ(t.job.innovations.adults_by_age(1, 5), 0);
  EXPECT_EQ(t.job.innovations.disability_age_mark(1), -1);
}

// Two requests are refused outright: simulating the reference cross-section, and setting up a
// second time over a store that is already allocated. Each has its own job, so the first stop
// cannot affect the second.
TEST(StartingCrossSection, RefusedRoads) {
  {
    StartingPopulationTestJob t(1);
    t.job.settings.simulate_reference_cross_section = 1;
    t.write_records({single_adult(1, 30, 1000)});
    const auto lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "option to simulate base population data currently not enabled",
                         "please contact TOVEK for support"}));
  }
  {
    StartingPopulationTestJob t(1);
    t.write_records({single_adult(1, 30, 1000)});
    initialise_starting_population(t.job, t.services);
    const auto lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"call to load in starting values when simulation variables",
                                        "already allocated.  Please contact TOVEK for support."}));
  }
}

}  // namespace

namespace {

TEST(StartingCrossSection, PensionContributionStateGivenOrDrawn) {
  struct Case {
    double given, draw;
    double state, rate;
  };
  // Shares 0.1, 0.2, 0.3, 0.2 of states 1 to 4 in the lowest earnings band;
  // rates 1 to 5 of the states in PensionOptions 87 to 91.
  const Case cases[] = {{2, 0.9, 2, 2}, {0, 0.05, 1, 1}, {0, 0.25, 2, 2},
                        {0, 0.55, 3, 3}, {0, 0.85, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given * 10 + c.draw);
    StartingPopulationTestJob t(1);
    JobOptions& o = t.job.options;
    o.PensionOptions(14) = 1;
    o.PensionOptions(20) = 1;
    o.PensionOptions(64) = 1e9;
    const double shares[] = {0.1, 0.2, 0.3, 0.2};
    for (int k = 0; k < 4; ++k) o.PensionOptions(65 + k) = shares[k];
    // The rate equals the state number, so a rate taken from the wrong element would show at once.
    for (int k = 1; k <= 5; ++k) o.PensionOptions(86 + k) = k;
    t.job.innovations.pension_rate_category_draws(1, 11) = c.draw;
    StartingRecordText r = single_adult(1, 30, 1000);
    r.fields[29] = c.given;
    t.write_records({r});
    initialise_starting_population(t.job, t.services);
    EXPECT_EQ(t.store().PPcr(1, 1), c.state);
    EXPECT_EQ(t.store().dppart(1, 1), c.rate);
  }
  StartingPopulationTestJob t(1);
  t.job.options.PensionOptions(14) = 1;
  t.job.options.PensionOptions(20) = 1;
  StartingRecordText r = single_adult(1, 30, 1000);
  // A given state must be a whole number; 2.5 stops the run and is not rounded.
  r.fields[29] = 2.5;
  t.write_records({r});
  const auto lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
  EXPECT_EQ(lines, (std::vector<std::string>{"problem with loaded occupational pension state",
                                             "state must be an integer value",
                                             "please check the input data and re-start simulation"}));
}

}  // namespace

namespace {

// Compares the bytes and not the values: 0.0 and -0.0 differ, and two NaNs with the same bits are
// equal. The empty case is settled first because memcmp must not be handed a null pointer, which
// an empty span may hold.
bool same_bits(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Every store array and the frame counts, bit for bit.
bool same_store(const PopulationStore& a, const PopulationStore& b) {
  std::vector<std::vector<double>> first;
  // The arrays of the first store are copied out in the order they are visited. The second pass
  // goes through the other store in the same order and pairs them by position through k.
  for_each_store_array(a, [&](const char*, const auto& x) {
    first.emplace_back(x.storage().begin(), x.storage().end());
  });
  bool same = a.unit_count == b.unit_count && a.years_held == b.years_held &&
              a.reference_period == b.reference_period;
  std::size_t k = 0;
  for_each_store_array(b, [&](const char*, const auto& x) {
    // After a mismatch the right side is no longer evaluated and k stands still, which does no
    // harm because the result is already false.
    same = same && same_bits(first[k++], std::vector<double>(x.storage().begin(), x.storage().end()));
  });
  return same;
}

}  // namespace

// With reuse allowed the set-up keeps what it built; the reuse road puts it
// back, innovations and years included, whatever a simulation did to the
// store since, and the simulation sees a starting cross-section again. Without
// reuse nothing is kept, and the release of the store drops the copy.
TEST(StartingCrossSection, TheReuseRoadPutsBackThePopulationAsItWasBuilt) {
  SixRecordJob t;
  t.job.settings.population_reuse_allowed = 1;
  t.job.settings.start_from_cross_section = 1;
  initialise_starting_population(t.job, t.services);
  ASSERT_TRUE(t.job.kept_starting_population);
  // This has to be a copy: a reference would follow the changes made below, and the comparison
  // would then hold whatever the second set-up did.
  const PopulationStore built = t.job.population;
  const std::vector<double> records = t.job.innovations.adults_by_age.to_vector();
  const std::vector<double> health = t.job.innovations.health_draws.to_vector();
  const JobSettings years = t.job.settings;

  // What a simulation leaves: later columns, other rows and prices, filled
  // records, rescaled draws, the years it projected to.
  PopulationStore& s = t.job.population;
  // A tiny factor is enough because the stores are compared bit for bit. The lines after it
  // disturb one thing of each kind: another year's column, the entry year, the row count, the
  // innovation records and the settings.
  for (double& w : s.w.storage()) w *= 1.0000001;
  s.age(1, 2) = 31;
  s.yrenter(2) = 2016;
  --s.unit_count;
  t.job.innovations.adults_by_age.fill(2);
  for (double& u : t.job.innovations.health_draws.storage()) u /= 3;
  t.job.settings.evolving_cross_section_year = 2017;
  t.job.settings.loaded_cross_section_year = 2017;
  t.job.settings.demographic_projection_start_year = 2017;
  t.job.settings.reference_cross_section_year = 2016;

  // With reuse allowed and the from-data flag at 0, the next call restores the kept copy. It runs
  // over an allocated store, which without a kept copy ends in the stop checked in RefusedRoads.
  t.job.settings.start_from_cross_section = 0;
  initialise_starting_population(t.job, t.services);
  EXPECT_TRUE(same_store(built, t.job.population));
  EXPECT_TRUE(same_bits(records, t.job.innovations.adults_by_age.storage()));
  EXPECT_TRUE(same_bits(health, t.job.innovations.health_draws.storage()));
  const JobSettings& now = t.job.settings;
  EXPECT_EQ(now.evolving_cross_section_year, years.evolving_cross_section_year);
  EXPECT_EQ(now.loaded_cross_section_year, years.loaded_cross_section_year);
  EXPECT_EQ(now.demographic_projection_start_year, years.demographic_projection_start_year);
  EXPECT_EQ(now.reference_cross_section_year, years.reference_cross_section_year);
  EXPECT_TRUE(starting_cross_section_in_store(t.job));

  deallocate_population_characteristics(t.job);
  EXPECT_FALSE(t.job.kept_starting_population);
  EXPECT_FALSE(starting_cross_section_in_store(t.job));

  // The same start without population_reuse_allowed, to show that the copy is tied to that setting
  // and not to starting from the data.
  SixRecordJob once;
  once.job.settings.start_from_cross_section = 1;
  initialise_starting_population(once.job, once.services);
  EXPECT_FALSE(once.job.kept_starting_population);
}

// A job that simulates its starting population again and again: its first
// start keeps the copy, every later start puts it back (with the from-data
// flag at 0 only while the starting step runs), and the end of the reruns
// drops the copy, after which a later start stops instead of taking another
// road.
TEST(StartingCrossSection, RerunsStartFromTheKeptPopulationUntilTheirEnd) {
  SixRecordJob t;
  t.job.settings.start_from_cross_section = 1;
  // Has to come before the first start, since that start is the one that keeps the copy.
  keep_starting_population_for_reruns(t.job);
  initialise_starting_population(t.job, t.services);
  ASSERT_TRUE(t.job.kept_starting_population);
  const PopulationStore built = t.job.population;
  const int evolving_year = t.job.settings.evolving_cross_section_year;

  for (double& w : t.job.population.w.storage()) w *= 1.0000001;
  --t.job.population.unit_count;
  t.job.settings.evolving_cross_section_year = 2017;
  // Stands for the starting step that start_from_kept_population runs. It checks from inside that
  // the flag is 0 during the step; the check after the call shows that it is put back to 1.
  auto start = [&t](Job& j) {
    EXPECT_EQ(j.settings.start_from_cross_section, 0);
    initialise_starting_population(j, t.services);
  };
  start_from_kept_population(t.job, start);
  EXPECT_TRUE(same_store(built, t.job.population));
  EXPECT_EQ(t.job.settings.start_from_cross_section, 1);
  EXPECT_EQ(t.job.settings.evolving_cross_section_year, evolving_year);

  end_reruns(t.job);
  EXPECT_FALSE(t.job.kept_starting_population);
  // The end of the reruns also withdraws the permission to reuse, so a later set-up does not keep
  // a copy again.
  EXPECT_EQ(t.job.settings.population_reuse_allowed, 0);
  EXPECT_TRUE(t.job.population.cons.present());  // the store stays
  EXPECT_THROW(start_from_kept_population(t.job, start), FatalStop);
}

namespace {

// `count` single adults of every kind side by side: ages across the model's
// span, both sexes, earnings observed or imputed, state pension values,
// tertiary education, school-leaving ages, health states and children.
std::vector<StartingRecordText> varied_records(int count) {
  std::vector<StartingRecordText> records;
  for (int k = 1; k <= count; ++k) {
    // Steps of 7 years within a span of 80 reach every age from 20 to 99 once in 80 records,
    // because 7 and 80 have no common factor. The weight of 1000 gives one copy per record.
    StartingRecordText r = single_adult(k, 20 + (k * 7) % 80, 1000);
    r.fields[4] = 15 + k % 8;
    r.fields[6] = 1 + k % 2;
    // Each third record has no earnings and is imputed from the mean and the index in the next two
    // fields; the others count as observed, such as 113 for k = 1.
    r.fields[10] = k % 3 == 0 ? 0 : 100 + 13 * k;
    r.fields[11] = 5 + 0.01 * (k % 9);
    r.fields[12] = -1 + 0.1 * (k % 17);
    r.fields[25] = k % 5 == 0 ? 40 + k % 7 : 0;
    r.fields[28] = k % 4 == 0 ? 1 : 0;
    r.fields[36] = 1 + k % 3;
    // The 18 child ages are taken in turn. Each sixth record has two children of one age, so one
    // of them has to be moved to a free age.
    r.fields[38 + k % 18] = k % 6 == 0 ? 2 : 1;
    records.push_back(r);
  }
  return records;
}

// A job of `count` varied records with `changes` made to some of them.
struct VariedRecordJob : StartingPopulationTestJob {
  VariedRecordJob(int count, const std::vector<std::pair<int, StartingRecordText>>& changes = {})
      : StartingPopulationTestJob(count) {
    std::vector<StartingRecordText> records = varied_records(count);
    // Rows are counted from 1, as in the messages of the set-up. The whole record is replaced, its
    // person number included, so the tests below look for the record's position and not for its
    // person.
    for (const auto& [row, record] : changes) records[static_cast<std::size_t>(row - 1)] = record;
    write_records(records);
    job.settings.starting_record_count = count;
  }
};

template <typename Work>
void at_threads(int threads, Work&& work) {
  // The thread count is global to the process's later parallel work, so it is put back for the
  // tests that follow. The last line is reached only when work returns, so a stop has to be caught
  // inside work, as fatal_lines does below.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  work();
  omp_set_num_threads(saved);
}

}  // namespace

// Records are mapped, imputed and their household records placed in
// parallel runs of rows: several runs of varied records give the same store
// and innovation records, bit for bit, at one thread and at eight.
TEST(StartingCrossSection, RecordsAreImputedAlikeAtOneAndEightThreads) {
  constexpr int kRecords = 700;
  VariedRecordJob one(kRecords), eight(kRecords);
  at_threads(1, [&] { initialise_starting_population(one.job, one.services); });
  at_threads(8, [&] { initialise_starting_population(eight.job, eight.services); });
  ASSERT_EQ(one.store().unit_count, kRecords);
  // Equality to the last bit also rules out results that depend on how rows are shared out, such
  // as sums added up in a different order.
  EXPECT_TRUE(same_store(one.store(), eight.store()));
  const Innovations &a = one.job.innovations, &b = eight.job.innovations;
  EXPECT_TRUE(same_bits(a.adults_by_age.storage(), b.adults_by_age.storage()));
  EXPECT_TRUE(same_bits(a.children_by_age.storage(), b.children_by_age.storage()));
  EXPECT_TRUE(same_bits(a.disabled_children_by_age.storage(), b.disabled_children_by_age.storage()));
  EXPECT_TRUE(same_bits(a.health_state_by_age.storage(), b.health_state_by_age.storage()));
  EXPECT_TRUE(same_bits(a.carer_status_by_age.storage(), b.carer_status_by_age.storage()));
  EXPECT_TRUE(same_bits(a.health_draws.storage(), b.health_draws.storage()));
  EXPECT_TRUE(same_bits(a.education_age_bound_1.storage(), b.education_age_bound_1.storage()));
  EXPECT_TRUE(same_bits(a.education_age_bound_2.storage(), b.education_age_bound_2.storage()));
}

// Two bad records far apart, found at different steps of the reading (the
// file's reading, the mapping, the imputation): the stop is the one the
// records taken in turn meet first, at any number of threads.
TEST(StartingCrossSection, TheFirstBadRecordInTurnStops) {
  StartingRecordText too_young = single_adult(1, 15, 1000);
  StartingRecordText crowded = single_adult(1, 30, 1000);
  crowded.fields[38] = 20;  // twenty children aged 0 and 17 other ages
  StartingRecordText no_health = single_adult(1, 30, 1000);
  no_health.fields[36] = 0;
  constexpr int kRecords = 600;
  const struct Case {
    const char* name;
    std::vector<std::pair<int, StartingRecordText>> bad;
    int unreadable_record;  // 0: none
    // Left empty where the first line already tells which record was met: it either names the
    // record itself or can come from just one of the two bad ones.
    std::string first_line, named;
  } cases[] = {
      {"mapping before an unreadable record", {{300, too_young}}, 400,
       "problem loading in data for reference population cross-section", "record 300:"},
      {"unreadable record before a mapping", {{500, too_young}}, 400,
       "Error in reading cross-sectional population stats - check code", "record 400,"},
      {"imputation before a mapping", {{100, crowded}, {450, too_young}}, 0,
       "starting_pop.dat, record 100: ", ""},
      {"mapping after an imputation", {{50, too_young}, {100, crowded}}, 0,
       "problem loading in data for reference population cross-section", "record 50:"},
      {"two imputations in different runs", {{300, crowded}, {200, crowded}}, 0,
       "starting_pop.dat, record 200: ", ""},
      {"an early step after a late one", {{300, crowded}, {280, no_health}}, 0,
       "at least one adult in reference period assigned a health state of zero", ""},
      {"a late step before an early one", {{280, crowded}, {300, no_health}}, 0,
       "starting_pop.dat, record 280: ", ""},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(threads) + " threads");
      VariedRecordJob t(kRecords, c.bad);
      if (c.unreadable_record > 0) {
        std::vector<StartingRecordText> records = varied_records(kRecords);
        for (const auto& [row, record] : c.bad) records[static_cast<std::size_t>(row - 1)] = record;
        std::string text;
        for (const StartingRecordText& r : records) text += starting_record_text(r);
        std::size_t line_start = 0;
        // Goes past one line end per earlier record, which relies on each record here taking one
        // line of the file.
        for (int k = 1; k < c.unreadable_record; ++k) line_start = text.find('\n', line_start) + 1;
        // A letter in place of the first character of that line makes the record unreadable as
        // numbers. The file written next replaces the one from the constructor, so the other bad
        // records are put into the text again above.
        text.replace(line_start, 1, "x");
        t.root.write_file("starting_pop.dat", text);
      }
      std::vector<std::string> lines;
      at_threads(threads, [&] {
        lines = fatal_lines([&] { initialise_starting_population(t.job, t.services); });
      });
      ASSERT_FALSE(lines.empty());
      EXPECT_TRUE(lines[0].starts_with(c.first_line)) << lines[0];
      if (!c.named.empty()) {
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines.back().find(c.named), std::string::npos) << lines.back();
      }
    }
  }
}
