#include "population/population_defaults.h"

#include <gtest/gtest.h>

#include "population/population_test_job.h"
#include "testing/thread_count.h"

namespace {

using O = JobOptions;

// Ages from age index with a first age of 20; cohort born in 1990, so the
// year at age A is 1990 + A; pensionable age 65 unless set.
CohortPensionAgeQuery cohort_ages(int pension_age = 65) {
  return [pension_age](int age_idx, double) {
    const int age = age_idx + 20 - 1;
    return CohortPensionAge{age, 1990 + age, pension_age, 1};
  };
}

// Three rows, six years held, outcome span seven (so `prec` has two columns),
// education, wage offers and explicit children on, every element distinct.
struct DefaultsJob : PopulationTestJob {
  explicit DefaultsJob(int rows = 3) {
    set(&O::ModelOptions, 6, 20).set(&O::ModelOptions, 62, 1).set(&O::ModelOptions, 19, 1);
    set(&O::EmploymentOptions, 3, 1);
    job.settings.child_place_count = 2;
    store().years_held = 6;
    allocate_population_characteristics(job, rows, 7);
    fill_distinct(store());
    store().unit_count = rows;
    for (int col = 1; col <= 6; ++col) store().age(2, col) = 40;
    store().prec(2, 1) = 70;
  }
};

}  // namespace

TEST(PopulationDefaults, FreshRowsGetEveryDefaultAndNeedNoCohortAges) {
  DefaultsJob t;
  const auto before = t.store();
  // Mode 3 reads nothing of the rows, whose contents are not yet defined.
  const CohortPensionAgeQuery must_not_ask = [](int, double) -> CohortPensionAge {
    ADD_FAILURE() << "mode 3 asked for the cohort's ages";
    return {};
  };
  initialise_simulated_characteristics(t.job, 3, 2, std::nullopt, std::nullopt, must_not_ask);
  const PopulationStore& s = t.store();
  for (int row = 1; row <= 2; ++row) {
    EXPECT_EQ(s.yrenter(row), 9999);
    EXPECT_EQ(s.donor(row), -1);
    EXPECT_EQ(s.immig_age(row), -1);
    EXPECT_EQ(s.bcohort(row), 1);
    EXPECT_EQ(s.prec(row, 1), 999);
    EXPECT_EQ(s.prec(row, 2), 999);
    EXPECT_EQ(s.education(row, 5), 1);
    EXPECT_EQ(s.educndage(row, 4), 999);
    EXPECT_EQ(s.nk_psnno(row, 2), 0);
    for (int col = 1; col <= 6; ++col) {
      EXPECT_EQ(s.leis(row, col), 1);
      EXPECT_EQ(s.wage_offer(row, col), 1);
      EXPECT_EQ(s.age(row, col), 0);
      EXPECT_EQ(s.ben(row, col, 7), 0);
      EXPECT_EQ(s.nk_all(row, col, 1), 0);
      EXPECT_EQ(s.w(row, col), 0);
    }
    // Columns past the years held are not the defaults'.
    EXPECT_EQ(s.cons(row, 7), before.cons(row, 7));
  }
  EXPECT_EQ(s.yrenter(3), before.yrenter(3));
  EXPECT_EQ(s.w(3, 1), before.w(3, 1));
  EXPECT_EQ(s.child_link.storage(), before.child_link.storage());
}

TEST(PopulationDefaults, ModeDecidesWhichGroupsAreWrittenFromWhichColumn) {
  // One array per group, single row 2 from column e = 3: age (states), cons
  // (outcomes), w (stocks), bcohort (per row).
  struct Case {
    int mode;
    bool per_row, state_at_e, state_after_e, stock_at_e;
  };
  const Case cases[] = {
      {3, true, true, true, true},     {2, false, false, true, false},
      {1, false, false, false, true},  {0, false, false, false, false},
      {7, false, false, false, false}, {-1, false, false, false, false},
  };
  for (const auto& c : cases) {
    DefaultsJob t;
    const PopulationStore before = t.store();
    initialise_simulated_characteristics(t.job, c.mode, std::nullopt, 2, 3, cohort_ages());
    const PopulationStore& s = t.store();
    auto written = [](double now, double was, double fresh) {
      return now == fresh && was != fresh;
    };
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    EXPECT_EQ(written(s.bcohort(2), before.bcohort(2), 1), c.per_row);
    EXPECT_EQ(written(s.age(2, 3), before.age(2, 3), 0), c.state_at_e);
    EXPECT_EQ(written(s.region(2, 4), before.region(2, 4), 0), c.state_after_e);
    EXPECT_EQ(written(s.age(2, 6), before.age(2, 6), 0), c.state_after_e);
    EXPECT_TRUE(written(s.cons(2, 3), before.cons(2, 3), 0));  // outcomes from e, every mode
    EXPECT_TRUE(written(s.leis(2, 6), before.leis(2, 6), 1));
    EXPECT_EQ(written(s.w(2, 3), before.w(2, 3), 0), c.stock_at_e);
    EXPECT_TRUE(written(s.w(2, 4), before.w(2, 4), 0));  // stocks after e, every mode
    // Columns before e, columns past the years held, other rows: untouched.
    EXPECT_EQ(s.age(2, 2), before.age(2, 2));
    EXPECT_EQ(s.cons(2, 2), before.cons(2, 2));
    EXPECT_EQ(s.cons(2, 7), before.cons(2, 7));
    EXPECT_EQ(s.w(1, 3), before.w(1, 3));
    EXPECT_EQ(s.yrenter(3), before.yrenter(3));
  }
}

TEST(PopulationDefaults, RestartUndoesLifeEventsAfterTheAgeOfItsFirstYear) {
  DefaultsJob t;
  PopulationStore& s = t.store();
  // Row 2 is 40 in column 3, so A = 40 and Y = 2030.
  s.educndage(2, 1) = 40;  // ends at A: kept
  s.educndage(2, 2) = 41;  // ends at A + 1: reset, next stage's level 1
  s.education(2, 3) = 4;
  s.inherit_age(2, 1) = 39;
  s.inherit_age(2, 2) = 45;
  s.psnno(1) = 101;
  s.yrenter(1) = 2031;  // entered after Y
  s.psnno(3) = 103;
  s.yrenter(3) = 2030;  // entered in Y
  s.nk_psnno(2, 1) = 101;
  s.nk_psnno(2, 2) = 103;
  s.nk_psnno(1, 1) = 555;  // no row carries it
  s.age(1, 3) = 0;         // row 1 absent in column 3
  const PopulationStore before = s;
  initialise_simulated_characteristics(t.job, 2, std::nullopt, 2, 3, cohort_ages());
  EXPECT_EQ(s.educndage(2, 1), 40);
  EXPECT_EQ(s.educndage(2, 2), 999);
  EXPECT_EQ(s.education(2, 3), 1);
  EXPECT_EQ(s.education(2, 2), before.education(2, 2));
  EXPECT_EQ(s.inherit_age(2, 1), 39);
  EXPECT_EQ(s.inherit_val(2, 1), before.inherit_val(2, 1));
  EXPECT_EQ(s.inherit_age(2, 2), 999);
  EXPECT_EQ(s.inherit_val(2, 2), 0);
  EXPECT_EQ(s.nk_psnno(2, 1), 0);
  EXPECT_EQ(s.nk_psnno(2, 2), 103);
  EXPECT_EQ(s.death_age(2), 999);
  EXPECT_EQ(s.emig_age(2), 999);

  initialise_simulated_characteristics(t.job, 2, std::nullopt, 1, 3, cohort_ages());
  EXPECT_EQ(s.nk_psnno(1, 1), 0);
  EXPECT_EQ(s.death_age(1), before.death_age(1));  // absent in its first year
  EXPECT_EQ(s.emig_age(1), before.emig_age(1));
}

TEST(PopulationDefaults, PensionReceiptAgeByTiming) {
  // Row 2 is 40 in its first year.
  struct Case {
    const char* what;
    double flexible;
    double prec;
    int pension_age;
    double expected;
  };
  const Case cases[] = {
      {"fixed, younger than prec", 0, 70, 30, 30},
      {"fixed, younger than the pensionable age", 0, 30, 65, 65},
      {"fixed, at the pensionable age", 0, 30, 40, 40},
      {"fixed, older than both", 0, 35, 38, 35},
      {"flexible, not older than prec", 1, 40, 65, 999},
      {"flexible, older than prec", 1, 39, 65, 39},
  };
  for (const auto& c : cases) {
    DefaultsJob t;
    t.set(&O::PolicyParameters, 44, c.flexible);
    t.store().prec(2, 1) = c.prec;
    t.store().prec(2, 2) = c.prec;
    initialise_simulated_characteristics(t.job, 0, std::nullopt, 2, 3, cohort_ages(c.pension_age));
    EXPECT_EQ(t.store().prec(2, 1), c.expected) << c.what;
    EXPECT_EQ(t.store().prec(2, 2), c.expected) << c.what;
  }
}

TEST(PopulationDefaults, BadRangesStopAndEmptyRangesWriteNothing) {
  const std::vector<std::string> lines = {"problem in initialising simulated data",
                                          "please contact TOVEK for support"};
  struct Case {
    std::optional<int> rows, row, year;
  };
  for (const Case& c :
       {Case{std::nullopt, std::nullopt, 2}, Case{3, std::nullopt, 0}, Case{std::nullopt, 1, 7}}) {
    DefaultsJob t;
    const auto before = store_snapshot(t.store());
    EXPECT_EQ(
        fatal_lines([&] { initialise_simulated_characteristics(t.job, 3, c.rows, c.row, c.year); }),
        lines);
    EXPECT_EQ(store_snapshot(t.store()), before);
  }
  DefaultsJob t;
  const auto before = store_snapshot(t.store());
  initialise_simulated_characteristics(t.job, 3, 0);
  initialise_simulated_characteristics(t.job, 3, -4, std::nullopt, 6);
  EXPECT_EQ(store_snapshot(t.store()), before);
  EXPECT_THROW(initialise_simulated_characteristics(t.job, 3, 4), FatalStop);  // beyond the rows
}

TEST(PopulationDefaults, KeptRowsUseTheJobsOwnPensionAgesByDefault) {
  // With no schedule step holding, the first schedule's last element gives
  // the pensionable age.
  DefaultsJob t;
  t.set(&O::PolicyParameters, 84, 66);
  t.set(&O::SimulationFrameOptions, 10, 1990).set(&O::SimulationFrameOptions, 12, 1);
  initialise_simulated_characteristics(t.job, 1, std::nullopt, 2, 3);
  EXPECT_EQ(t.store().prec(2, 1), 66);
}

TEST(PopulationDefaults, OutcomeArraysShorterThanTheYearsHeldAreWrittenAsFarAsTheyGo) {
  PopulationTestJob t;
  t.store().years_held = 6;
  allocate_population_characteristics(t.job, 2, 4);  // outcomes over 4 columns only
  initialise_simulated_characteristics(t.job, 3, 2);
  EXPECT_EQ(t.store().leis(2, 4), 1);
  EXPECT_EQ(t.store().age(2, 6), 0);
  fill_distinct(t.store());
  initialise_simulated_characteristics(t.job, 1, std::nullopt, 1, 5, cohort_ages());
  EXPECT_NE(t.store().leis(1, 4), 1);
}

// Many rows are written by runs gathered and shared among the threads; a row
// at a time, at once. Every mode, from the first column and from a later one,
// leaves the same store either way, at 1 and at 8 threads.
TEST(PopulationDefaults, ManyRowsAtOnceAsRowByRowAtOneAndEightThreads) {
  constexpr int kRows = 1500;
  for (const int mode : {0, 1, 2, 3}) {
    for (const int first_year : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", from column " << first_year);
      DefaultsJob row_by_row(kRows);
      for (int row = 1; row <= kRows; ++row)
        initialise_simulated_characteristics(row_by_row.job, mode, std::nullopt, row, first_year,
                                             cohort_ages());
      const std::vector<double> expected = store_snapshot(row_by_row.store());
      for (const int threads : {1, 8}) {
        ScopedThreadCount count(threads);
        DefaultsJob at_once(kRows);
        initialise_simulated_characteristics(at_once.job, mode, kRows, std::nullopt, first_year,
                                             cohort_ages());
        EXPECT_TRUE(store_snapshot(at_once.store()) == expected) << threads << " threads";
      }
    }
  }
}
