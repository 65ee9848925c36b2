#include "parameters/fertility_probabilities.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <sstream>

#include "core/fatal.h"
#include "parameters/fertility_test_support.h"

namespace {

struct Fixture {
  std::ostringstream out;
  std::istringstream in;
  Console console{out, in};
};

// Women from age 20 to 24 of entry years 2000..2001, one group whose window
// opens at 20, children followed to age 9.
FertilityCohortSetup small_setup(int women) {
  FertilityCohortSetup s;
  s.first_table_age = 20;
  s.last_birth_table_age = 24;
  s.first_table_year = 2000;
  s.first_entry_year = 2000;
  s.last_entry_year = 2001;
  s.women = women;
  s.child_age_slots = 10;
  s.groups.snapshot_ages = {20};
  s.groups.grown_up_ages = {29};
  s.seed = 12345;
  return s;
}

struct Blocks {
  Blocks(int groups, int cohorts) : single(groups, cohorts, 5, 5), couple(groups, cohorts, 5, 5) {}
  Array4<double> single, couple;
  FertilityOutputs outputs(Array2<double>* adults = nullptr) { return {single, couple, adults}; }
};

std::string first_fatal_line(const std::function<void()>& call) {
  try {
    call();
  } catch (const FatalStop& stop) {
    return stop.lines().front();
  }
  return "";
}

TEST(FertilityCohorts, PrintsOneLinePerCohortWithItsRange) {
  Fixture f;
  Blocks blocks(1, 2);
  compute_fertility_cohorts(small_setup(60), f.console, toy_household_step(0, 0), blocks.outputs());
  EXPECT_EQ(f.out.str(),
            "calculating cohort 2000 of 2000 to 2001\ncalculating cohort 2001 of 2000 to 2001\n");
}

// With p = 1 every woman has a birth every year: the window of ages 20..24
// holds five children (class "4 or more"), and a class met by fewer than 50
// women is taken as "no child" for sure.
TEST(FertilityCohorts, FewerThanFiftyWomenInAClassGiveNoChildForSure) {
  const struct {
    int women;
    double expected_class_1;
    double expected_class_5;
  } cases[] = {{49, 1.0, 0.0}, {50, 0.0, 1.0}, {80, 0.0, 1.0}};
  for (const auto& c : cases) {
    Fixture f;
    Blocks blocks(1, 2);
    compute_fertility_cohorts(small_setup(c.women), f.console, toy_household_step(0, 1),
                              blocks.outputs());
    EXPECT_EQ(blocks.single(1, 2, 1, 1), c.expected_class_1) << c.women;
    EXPECT_EQ(blocks.single(1, 2, 1, 5), c.expected_class_5) << c.women;
    // No woman reached j > 1 or the couples' block: no child for sure.
    EXPECT_EQ(blocks.single(1, 2, 3, 1), 1.0);
    EXPECT_EQ(blocks.couple(1, 1, 1, 1), 1.0);
  }
}

// The marital state is taken at the start of the snapshot year: a woman who
// marries in that year (marriage probability 1) still counts as single.
TEST(FertilityCohorts, MaritalStateIsTakenAtTheStartOfTheSnapshotYear) {
  const struct {
    int snapshot;
    bool counted_single;
  } cases[] = {{20, true}, {21, false}};
  for (const auto& c : cases) {
    Fixture f;
    Blocks blocks(1, 2);
    FertilityCohortSetup setup = small_setup(50);
    setup.groups.snapshot_ages = {c.snapshot};
    compute_fertility_cohorts(setup, f.console, toy_household_step(1, 0), blocks.outputs());
    EXPECT_EQ(blocks.single(1, 1, 1, 1), 1.0);
    EXPECT_EQ(blocks.couple(1, 1, 1, 1), 1.0);
    // The observed class is the one whose row holds all women: no child.
    const Array4<double>& counted = c.counted_single ? blocks.single : blocks.couple;
    const Array4<double>& other = c.counted_single ? blocks.couple : blocks.single;
    EXPECT_EQ(counted(1, 1, 1, 1), 1.0) << c.snapshot;
    EXPECT_EQ(other(1, 1, 1, 2), 0.0) << c.snapshot;
  }
}

// Two groups with snapshots at 20 and 26 over ages 20..29: group 1 counts
// ages 20..23 (count age 20 + trunc(6 / 2)), group 2 opens at 24; at 26 it
// looks back at the two children born at 24 and 25, then adds ages 26..29.
// One cohort of 50 women over ages 20..29, a birth every year.
Blocks two_group_blocks(std::vector<int> grown_up_ages) {
  Fixture f;
  FertilityCohortSetup setup = small_setup(50);
  setup.last_birth_table_age = 29;
  setup.last_entry_year = 2000;
  setup.groups.snapshot_ages = {20, 26};
  setup.groups.grown_up_ages = std::move(grown_up_ages);
  Blocks blocks(2, 1);
  compute_fertility_cohorts(setup, f.console, toy_household_step(0, 1), blocks.outputs());
  return blocks;
}

TEST(FertilityCohorts, TwoGroupsCountTheirWindowsAndEarlierChildren) {
  const Blocks blocks = two_group_blocks({40, 46});
  EXPECT_EQ(blocks.single(1, 1, 1, 5), 1.0);  // four children in group 1
  EXPECT_EQ(blocks.single(2, 1, 5, 5), 1.0);  // four earlier, six in group 2
  EXPECT_EQ(blocks.single(2, 1, 1, 1), 1.0);  // rows no woman reached
}

// A group whose children have grown up before the next snapshot no longer
// counts as earlier children there.
TEST(FertilityCohorts, GrownUpGroupsLeaveTheEarlierCount) {
  const Blocks blocks = two_group_blocks({25, 46});  // group 1 reset when age + 1 = 25
  EXPECT_EQ(blocks.single(2, 1, 1, 5), 1.0);
}

// With no marriage and a birth probability p each year, the children of an
// n-year window are binomial(n, p), capped at four or more. Chi-square over
// the five classes at a fixed seed; one thread and four give the same blocks.
TEST(FertilityCohorts, BirthCountsAreBinomialAndIndependentOfThreads) {
  const double p = 0.3;
  const int n_years = 5, women = 4000;
  FertilityCohortSetup setup = small_setup(women);
  setup.last_entry_year = 2000;
  auto run = [&](int threads) {
    Fixture f;
    Blocks blocks(1, 1);
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threads);
    compute_fertility_cohorts(setup, f.console, toy_household_step(0, p), blocks.outputs());
    omp_set_num_threads(previous);
    return blocks.single;
  };
  const Array4<double> serial = run(1);
  EXPECT_EQ(serial.storage(), run(4).storage());

  double expected[5] = {0, 0, 0, 0, 0};
  for (int k = 0; k <= n_years; ++k) {
    const double pk = std::tgamma(n_years + 1) /
                      (std::tgamma(k + 1) * std::tgamma(n_years - k + 1)) * std::pow(p, k) *
                      std::pow(1 - p, n_years - k);
    expected[std::min(k, 4)] += pk;
  }
  double chi_square = 0.0;
  for (int i = 1; i <= 5; ++i) {
    const double observed = serial(1, 1, 1, i) * women, e = expected[i - 1] * women;
    chi_square += (observed - e) * (observed - e) / e;
  }
  EXPECT_LT(chi_square, 18.47) << "chi-square(4) above its 0.1% point";
}

TEST(FertilityCohorts, ExpectedAdultsAreTheMeanAdultsOfTheNextAge) {
  Fixture f;
  FertilityCohortSetup setup = small_setup(50);
  setup.first_entry_year = 1998;  // two limit cohorts, not in the table
  Blocks blocks(1, 4);
  Array2<double> adults(6, 8);
  adults.fill(-1.0);
  compute_fertility_cohorts(setup, f.console, toy_household_step(1, 0), blocks.outputs(&adults));
  // Entry year 2000 at age 20 is year 2000; the adults at 21 go to row 2 of
  // year 2001 (column 2); 2001's to column 3 onwards.
  for (int row = 2; row <= 6; ++row) {
    EXPECT_EQ(adults(row, row), 2.0) << row;
    EXPECT_EQ(adults(row, row + 1), 2.0) << row;
  }
  EXPECT_EQ(adults(2, 1), -1.0) << "the limit cohorts do not enter the table";
  EXPECT_EQ(adults(1, 1), -1.0) << "row 1 is not written";
}

TEST(FertilityCohorts, NoWomenGiveNoChildForSureAndKeepTheExpectedAdults) {
  Fixture f;
  Blocks blocks(1, 2);
  Array2<double> adults(6, 8);
  adults.fill(1.25);
  compute_fertility_cohorts(small_setup(0), f.console, toy_household_step(0, 1),
                            blocks.outputs(&adults));
  EXPECT_EQ(blocks.single(1, 2, 1, 1), 1.0);
  EXPECT_EQ(blocks.couple(1, 2, 5, 1), 1.0);
  EXPECT_EQ(blocks.single(1, 2, 1, 5), 0.0);
  EXPECT_EQ(adults(3, 3), 1.25);
}

TEST(FertilityCohorts, SchedulesThatLeaveTheArraysAreRefused) {
  const struct {
    const char* what;
    int groups_held;
    int cohorts_held;
    void (*change)(FertilityCohortSetup&);
    const char* line;
  } cases[] = {
      {"more groups than held", 1, 2,
       [](FertilityCohortSetup& s) {
         s.groups.snapshot_ages = {20, 22};
         s.groups.grown_up_ages = {30, 32};
       },
       "fertility probabilities: 2 child groups asked (DemographicOptions element 7),"},
      {"more cohorts than held", 1, 1, [](FertilityCohortSetup&) {},
       "fertility probabilities: cohorts 2000 to 2001 asked,"},
      {"snapshot looks back past the child slots", 1, 2,
       [](FertilityCohortSetup& s) {
         s.child_age_slots = 3;
         s.groups.snapshot_ages = {24};
       },
       "fertility probabilities: child group 1 looks back 4 years at its snapshot age 24,"},
  };
  for (const auto& c : cases) {
    Fixture f;
    FertilityCohortSetup setup = small_setup(50);
    c.change(setup);
    Blocks blocks(c.groups_held, c.cohorts_held);
    EXPECT_EQ(first_fatal_line([&] {
                compute_fertility_cohorts(setup, f.console, toy_household_step(0, 0),
                                          blocks.outputs());
              }),
              c.line)
        << c.what;
  }
}

TEST(ExpectedAdults, RecursionOverAgesAndYears) {
  Array2<double> E(3, 2), marriage(3, 2), separation(3, 2), pmort(3, 2);
  E(1, 1) = E(1, 2) = 1.0;
  marriage.fill(0.1);
  separation.fill(0.2);
  pmort.fill(0.05);
  marriage(1, 1) = 0.3;  // year 1 uses its own column, year 2 the first
  expected_adults_recursion(E, marriage, separation, pmort);
  EXPECT_DOUBLE_EQ(E(2, 1), 1.3);
  EXPECT_DOUBLE_EQ(E(3, 1), 1.0 + 0.7 * 0.1 + 0.3 * (1.0 - (0.05 + 0.95 * 0.2)));
  EXPECT_DOUBLE_EQ(E(2, 2), 1.3);
  EXPECT_DOUBLE_EQ(E(3, 2), E(3, 1));
}

TEST(ChildGroups, ScheduleFromTheDemographicOptions) {
  OptionRecord demographic("DemographicOptions", 100);
  demographic(6) = 17;
  demographic(7) = 2;
  demographic(9) = 25;
  demographic(11) = 35.4;
  const ChildGroupSchedule s = child_group_schedule(demographic);
  EXPECT_EQ(s.snapshot_ages, (std::vector<int>{25, 35}));
  EXPECT_EQ(s.grown_up_ages, (std::vector<int>{42, 52}));
  demographic(7) = -1;
  EXPECT_EQ(child_group_schedule(demographic).group_count(), 0);
}

}  // namespace

namespace {

// The two limit cohorts before the table years run in their own table modes:
// the distant past (entry year first_table_year - 2) in mode 3, the distant
// future (- 1) in mode 2, the table years in mode 1. The step below gives a
// birth every year in mode 3, none in mode 2 and one at the first age in mode
// 1, so each cohort's distribution shows the mode it ran in.
TEST(FertilityCohorts, LimitCohortsRunInTheirOwnTableModes) {
  Fixture f;
  FertilityCohortSetup setup = small_setup(60);
  setup.first_entry_year = 1998;
  setup.last_entry_year = 2000;
  const HouseholdYearStep step = [](int age, int, int table_mode, double adults, double,
                                    HouseholdYearScratch& s) {
    s.next_adults = adults;
    const bool birth = table_mode == 3 || (table_mode == 1 && age == 20);
    s.birth = birth ? 1.0 : 0.0;
    s.next_children.fill(0.0);
    s.next_children(1) = s.birth;
    for (std::int64_t k = 1; k < s.children.size(); ++k)
      if (s.children(k) > 0.5) s.next_children(k + 1) = 1.0;
  };
  Blocks blocks(1, 3);
  compute_fertility_cohorts(setup, f.console, step, blocks.outputs());
  const struct {
    int cohort;
    int children_class;  // i with probability 1
  } cases[] = {{1, 5}, {2, 1}, {3, 2}};
  for (const auto& c : cases)
    for (int i = 1; i <= 5; ++i)
      EXPECT_EQ(blocks.single(1, c.cohort, 1, i), i == c.children_class ? 1.0 : 0.0)
          << "cohort " << c.cohort << ", class " << i;
}

}  // namespace
