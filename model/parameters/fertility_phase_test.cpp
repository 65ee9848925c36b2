#include "parameters/fertility_phase.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/fatal.h"
#include "parameters/fertility_cache.h"
#include "parameters/fertility_test_support.h"
#include "testing/temp_root.h"
#include "testing/test_job.h"

namespace {

namespace fs = std::filesystem;

// Birth tables of the years 2000..2002 (stored cohorts 2000..2002, limit
// cohorts 1998 and 1999) for table ages 20..25; the job's own cohorts enter
// in 1999..2004; 50 women per cohort, one child group seen at 20.
struct PhaseFixture {
  explicit PhaseFixture(double preparation, double children = 1.0) {
    JobOptions& o = test.options();
    o.ModelOptions(19) = children;
    o.ModelOptions(31) = preparation;
    o.DemographicOptions(4) = 50;
    o.DemographicOptions(6) = 9;
    o.DemographicOptions(7) = 1;
    o.DemographicOptions(9) = 20;
    for (int k = 6; k <= 11; ++k) o.InnovationOptions(k) = o.DemographicOptions(k);
    o.SimulationFrameOptions(13) = 0.5;
    frame.first_table_age = 20;
    frame.last_birth_table_age = 25;
    frame.child_age_slots = 10;
    frame.demographic_test_units = 50;
    frame.stored_first_cohort_year = 2000;
    frame.stored_last_cohort_year = 2002;
    if (preparation > 0.5) {
      frame.first_table_year = 2000;
      frame.first_cohort_entry_year = 2000;
      frame.last_cohort_entry_year = 2002;
    } else {
      frame.first_table_year = 1999;
      frame.first_cohort_entry_year = 1999;
      frame.last_cohort_entry_year = 2004;
    }
    const int cohorts = frame.last_cohort_entry_year - frame.first_cohort_entry_year + 1;
    for (Array2<double>* table : {&marriage, &separation, &pmort, &adults}) table->resize(6, 12);
    marriage.fill(0.1);
    separation.fill(0.2);
    pmort.fill(0.05);
    adults.fill(0.0);
    for (int y = 1; y <= 12; ++y) adults(1, y) = 1.0;
    single.resize(1, cohorts, 5, 5);
    couple.resize(1, cohorts, 5, 5);
    single.fill(-1.0);
    couple.fill(-1.0);
  }

  void run(double birth = 0.5) {
    run_fertility_phase(
        test.options(), test.job.console(), root.path(), frame,
        {marriage, separation, pmort, adults, single, couple, cache_single, cache_couple},
        toy_household_step(0.0, birth), 99);
  }

  TestJob test;
  TempRoot root;
  FertilityPhaseFrame frame;
  Array2<double> marriage, separation, pmort, adults;
  Array4<double> single, couple, cache_single, cache_couple;
};

int line_count(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string fatal_line(PhaseFixture& f) {
  try {
    f.run();
  } catch (const FatalStop& stop) {
    return stop.lines().front();
  }
  return "no stop";
}

TEST(FertilityPhase, PreparationJobComputesTheLimitCohortsAndWritesTheCache) {
  PhaseFixture prep(1.0);
  prep.run(1.0);
  EXPECT_EQ(prep.test.out.str(),
            "calculating cohort 1998 of 1998 to 2002\n"
            "calculating cohort 1999 of 1998 to 2002\n"
            "calculating cohort 2000 of 1998 to 2002\n"
            "calculating cohort 2001 of 1998 to 2002\n"
            "calculating cohort 2002 of 1998 to 2002\n");
  const std::string text = prep.root.read_file("fert_probs.dat");
  EXPECT_EQ(line_count(text), 50 * 1 * 5);
  // Six births each: element (1, 1, 1, 5), value 1 + 5 x 5 x 4 of the singles.
  EXPECT_EQ(text.substr(0, 25), "   0.00000000000000     \n");
  EXPECT_EQ(text.substr(100 * 25, 25), "   1.00000000000000     \n");
  EXPECT_EQ(prep.single(1, 1, 1, 1), -1.0) << "a preparation job fills no probabilities";
  EXPECT_EQ(prep.adults(2, 2), 1.0) << "no marriage: one adult";
}

// The second job reads the cache of the first and maps its cohorts: 1999 one
// year before the stored range (0.5 x cohort 3 + 0.5 x the past limit), 2000
// to 2002 copied, 2003 and 2004 towards the future limit cohort.
TEST(FertilityPhase, LaterJobReadsTheCacheAndBlendsTheCohortsOutsideIt) {
  PhaseFixture prep(1.0);
  // A cache with distinct cohorts, as a preparation job leaves it.
  Array4<double> stored_single(1, 5, 5, 5), stored_couple(1, 5, 5, 5);
  for (int b = 1; b <= 5; ++b) {
    stored_single(1, b, 1, 2) = 0.1 * b;
    stored_couple(1, b, 2, 3) = 0.01 * b;
  }
  write_fertility_cache(prep.root.path() / "fert_probs.dat", stored_single, stored_couple);

  PhaseFixture job(0.0);
  job.root.write_file("fert_probs.dat", prep.root.read_file("fert_probs.dat"));
  job.run();
  EXPECT_EQ(job.test.out.str(), "") << "nothing computed";
  const double expected_single[] = {0.5 * 0.3 + 0.5 * 0.1,  0.3, 0.4, 0.5, 0.5 * 0.5 + 0.5 * 0.2,
                                    0.25 * 0.5 + 0.75 * 0.2};
  for (int c = 1; c <= 6; ++c) {
    EXPECT_NEAR(job.single(1, c, 1, 2), expected_single[c - 1], 1e-15) << c;
    EXPECT_NEAR(job.couple(1, c, 2, 3), expected_single[c - 1] / 10, 1e-15) << c;
  }
  // The expected adults come from the recursion.
  EXPECT_DOUBLE_EQ(job.adults(2, 1), 1.1);
}

TEST(FertilityPhase, OtherSettingsComputeWithoutTouchingTheCache) {
  PhaseFixture job(0.0);
  job.test.options().InnovationOptions(9) = 20.2;  // differs by more than 0.1
  job.run(1.0);
  EXPECT_NE(job.test.out.str().find("calculating cohort 1999 of 1999 to 2004"), std::string::npos);
  EXPECT_FALSE(fs::exists(job.root.path() / "fert_probs.dat"));
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(job.single(1, c, 1, 5), 1.0) << c;
  // Cohort 2004 reaches the cells beyond the stored years.
  EXPECT_EQ(job.adults(6, 11), 1.0);
}

TEST(FertilityPhase, SwitchesThatFillNothing) {
  {
    PhaseFixture job(0.0, 0.0);  // no children, no preparation: zeros, no file
    job.run();
    EXPECT_EQ(job.single(1, 3, 1, 1), 0.0);
    EXPECT_EQ(job.couple(1, 3, 1, 1), 0.0);
  }
  {
    PhaseFixture job(0.0);
    job.test.options().InnovationOptions(9) = 20.1;  // exactly 0.1 apart: the same settings
    EXPECT_EQ(fatal_line(job), "problem opening file base_dir\\fert_probs.dat (2)");
  }
  {
    PhaseFixture job(0.5);  // reads (settings agree) but fills no probabilities
    PhaseFixture prep(1.0);
    prep.run();
    job.frame = prep.frame;
    job.root.write_file("fert_probs.dat", prep.root.read_file("fert_probs.dat"));
    job.single.resize(1, 3, 5, 5);
    job.single.fill(-1.0);
    job.run();
    EXPECT_EQ(job.single(1, 1, 1, 1), -1.0);
  }
}

// Only both switches below 0.5 zero the probabilities; at exactly 0.5 the
// phase computes (settings differ) or reads the cache (settings agree), and
// with element 31 at 0.5 it fills no probabilities and writes no file.
TEST(FertilityPhase, SwitchesAtExactlyOneHalfComputeOrRead) {
  const struct {
    double preparation, children;
    bool settings_differ;
    const char* outcome;  // "computed", "read", or the fatal line of a missing cache
  } cases[] = {
      {0.5, 0.0, true, "computed"},
      {0.5, 0.0, false, "problem opening file base_dir\\fert_probs.dat (2)"},
      {0.5, 0.5, true, "computed"},
      {0.0, 0.5, true, "computed"},
      {0.0, 0.5, false, "problem opening file base_dir\\fert_probs.dat (2)"},
  };
  for (const auto& c : cases) {
    PhaseFixture job(c.preparation, c.children);
    if (c.settings_differ) job.test.options().InnovationOptions(9) = 21;
    if (std::string(c.outcome) == "computed") {
      job.run(1.0);
      EXPECT_NE(job.test.out.str().find("calculating cohort 1999 of 1999 to 2004"),
                std::string::npos)
          << c.preparation << " " << c.children;
      EXPECT_FALSE(fs::exists(job.root.path() / "fert_probs.dat"));
      // Filled only when element 31 is below 0.5.
      EXPECT_EQ(job.single(1, 1, 1, 5), c.preparation < 0.5 ? 1.0 : -1.0);
    } else {
      EXPECT_EQ(fatal_line(job), c.outcome) << c.preparation << " " << c.children;
    }
  }
  // Read, with the cache there: element 19 at 0.5 fills the probabilities.
  PhaseFixture prep(1.0);
  prep.run();
  PhaseFixture job(0.0, 0.5);
  job.root.write_file("fert_probs.dat", prep.root.read_file("fert_probs.dat"));
  job.run();
  EXPECT_EQ(job.test.out.str(), "");
  EXPECT_NE(job.single(1, 2, 1, 1), -1.0);
}

TEST(FertilityPhase, ACacheForAnotherShapeIsRefused) {
  PhaseFixture prep(1.0);
  prep.run();
  PhaseFixture job(0.0);
  job.frame.stored_last_cohort_year = 2003;  // tables of one more year
  job.root.write_file("fert_probs.dat", prep.root.read_file("fert_probs.dat"));
  EXPECT_EQ(fatal_line(job), "Insufficient data in saved fertility probabilities");
}

TEST(FertilityPhase, MoreGroupsThanTheJobHoldsAreRefused) {
  PhaseFixture job(1.0, 0.0);  // a preparation job without children holds one group
  job.test.options().DemographicOptions(7) = 2;
  job.test.options().DemographicOptions(11) = 23;
  EXPECT_EQ(fatal_line(job),
            "fertility probabilities: 2 child groups asked (DemographicOptions element 7),");
}

}  // namespace
