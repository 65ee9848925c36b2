#include "events/marital_transitions.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>

#include "core/parallel_for.h"
#include "events/marital_testing.h"
#include "population/population_test_job.h"

namespace {

TEST(MaritalTransitions, DispatchOfSinglesAndTheLastYear) {
  {  // Adults not held as rows: only the next-year flag.
    MaritalFixture f(1);
    f.options().ModelOptions(18) = 0;
    f.person(1, 40, 1, 1);
    f.flags(1, 2) = 2;
    f.close(1);
    EXPECT_EQ(f.flags(1, 2), 0);
    EXPECT_EQ(f.flags(1, 3), 1);
    f.close(1, 4);  // the last year held: nothing beyond it
    EXPECT_EQ(f.flags(1, 4), 0);
  }
  {  // A single present next year.
    MaritalFixture f(1);
    f.person(1, 40, 1, 1);
    f.close(1);
    EXPECT_EQ(f.flags(1, 3), 1);
  }
  {  // A single who emigrates at the next age is left alone.
    MaritalFixture f(1);
    f.person(1, 40, 1, 1, 40);
    f.pop().emig_age(1) = 41;
    f.close(1);
    EXPECT_EQ(f.flags(1, 3), 0);
  }
  {  // Absent next year without dying or emigrating.
    MaritalFixture f(1);
    f.person(1, 40, 1, 1, 40);
    EXPECT_EQ(fatal_lines([&] { f.close(1); }),
              (std::vector<std::string>{"problem evaluating transition for marital status",
                                        "please contact TOVEK for support"}));
  }
  {  // A couple in the last year held: only the current-year copy.
    MaritalFixture f(2);
    f.person(1, 40, 2, 1);
    f.person(2, 41, 2, 1);
    f.couple(1, 2, 4);
    f.pop().cons(1, 4) = 9;
    f.pop().w(1, 4) = 5;
    f.close(1, 4);
    EXPECT_EQ(f.pop().cons(2, 4), 9);
    EXPECT_EQ(f.pop().w(2, 4), 0);
  }
  {  // A couple without a partner link stops, also in the last year.
    MaritalFixture f(2);
    f.person(1, 40, 2, 1);
    for (int y : {2, 4})
      EXPECT_EQ(fatal_lines([&] { f.close(1, y); }),
                (std::vector<std::string>{
                    "spouse not pre-allocated 7 - please contact TOVEK for support"}));
  }
  {  // An adult count outside 1 and 2 is an error, never a read past the year.
    MaritalFixture f(1);
    f.person(1, 40, 3, 1);
    const auto lines = fatal_lines([&] { f.close(1, 4); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "benefit unit of row 1 has 3.000000 adults in year column 4: 1 or 2 adults "
              "are expected when its year is closed");
  }
}

TEST(MaritalTransitions, ContinuingCoupleAndTheGrownChildRow) {
  for (double next_count : {2.0, -1.0}) {
    MaritalFixture f(3);
    f.person(1, 40, 2, 1);
    f.person(2, 38, 2, 1);
    for (int c = 2; c <= 3; ++c) f.couple(1, 2, c);
    f.pop().na(1, 3) = next_count;
    f.pop().w(1, 3) = 70;
    f.pop().humcap(1, 3) = 3;
    f.pop().ret(1, 3) = 1;
    f.pop().region(1, 3) = 4;
    f.pop().emp1(1, 2) = 1;
    f.grown(2) = 3;
    f.flags(1, 2) = f.flags(2, 2) = 1;
    f.close(1);
    EXPECT_EQ(f.grown(1), 3);
    EXPECT_EQ(f.grown(2), 0);
    EXPECT_EQ(f.pop().emp1(2, 2), 1);
    // Both adults' year 2 is done: the partner is no unit still to project.
    EXPECT_EQ(f.flags(1, 2), 0);
    EXPECT_EQ(f.flags(2, 2), 0);
    EXPECT_EQ(f.flags(1, 3), 1);
    EXPECT_EQ(f.flags(2, 3), 1);
    EXPECT_EQ(f.pop().w(2, 3), 70);
    EXPECT_EQ(f.pop().humcap(2, 3), 3);
    EXPECT_EQ(f.pop().ret(2, 3), 1);
    EXPECT_EQ(f.pop().region(2, 3), 4);
    EXPECT_EQ(f.pop().spouse_link(2, 3), 1);
  }
}

// Two singles of different ages marry: the younger's year is stepped and
// closed first, while the older's year is still to be stepped. The merge
// waits for the older's own closing and then holds both adults' end-of-year
// wealth, whichever adult closes first.
TEST(MaritalTransitions, MarriageMergesOnceBothAdultsYearsAreStepped) {
  auto set_up = [](MaritalFixture& f) {
    f.person(1, 40, 1, 1);
    f.person(2, 42, 1, 2);
    f.couple(1, 2, 3);
    f.pop().ben_unit(1, 3) = f.pop().ben_unit(2, 3) = 2;
    f.pop().humcap(1, 3) = 2;
    f.pop().humcap(2, 3) = 4;
    f.pop().region(2, 3) = 7;
    f.flags(1, 2) = f.flags(2, 2) = 1;
    f.flags(1, 3) = f.flags(2, 3) = 2;  // present next year, not yet carried
  };
  // Each adult's own step writes its next year's wealth just before its
  // closing; a value left from before the step must not reach the couple.
  auto step_and_close = [](MaritalFixture& f, int row, double wealth) {
    f.pop().w(row, 3) = wealth;
    f.close(row);
  };
  MaritalFixture a(2);
  set_up(a);
  a.pop().w(2, 3) = 999;  // the older adult's year is not stepped yet
  step_and_close(a, 1, 30);
  // Nothing merged, and neither adult carried into the couple's year yet.
  EXPECT_EQ(a.flags(1, 2), 0);
  EXPECT_EQ(a.flags(2, 2), 1);
  EXPECT_EQ(a.flags(1, 3), 2);
  EXPECT_EQ(a.flags(2, 3), 2);
  EXPECT_EQ(a.pop().w(1, 3), 30);
  step_and_close(a, 2, 50);
  EXPECT_EQ(a.flags(1, 2), 0);
  EXPECT_EQ(a.flags(2, 2), 0);
  EXPECT_EQ(a.pop().w(1, 3), 80);
  EXPECT_EQ(a.pop().w(2, 3), 80);
  EXPECT_EQ(a.pop().humcap(1, 3), 3);
  EXPECT_EQ(a.pop().region(1, 3), 7);  // the partner with more human capital keeps
  EXPECT_EQ(a.pop().ben_unit(1, 3), 2);
  EXPECT_EQ(a.flags(1, 3), 1);
  EXPECT_EQ(a.flags(2, 3), 1);
  // Closed from the other side first, the merge is the same.
  MaritalFixture b(2);
  set_up(b);
  b.pop().w(1, 3) = 999;
  step_and_close(b, 2, 50);
  step_and_close(b, 1, 30);
  EXPECT_EQ(store_snapshot(a.pop()), store_snapshot(b.pop()));
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(a.flags(r, c), b.flags(r, c)) << r << ", " << c;
}

// Once the couple's next year has been carried (flags 1) or stepped (flags
// 0), a closing of one adult's year again (a re-projection after the match
// of pension status) leaves every balance: a second merge would count the
// couple's wealth twice.
TEST(MaritalTransitions, MarriageIsNotMergedAgainAfterTheCouplesYear) {
  for (int next_flag : {1, 0}) {
    MaritalFixture f(2);
    f.person(1, 40, 1, 1);
    f.person(2, 42, 1, 2);
    f.couple(1, 2, 3);
    f.pop().w(1, 3) = f.pop().w(2, 3) = 80;  // the merged couple
    f.flags(1, 2) = 1;                       // projected again
    f.flags(2, 2) = 0;
    f.flags(1, 3) = f.flags(2, 3) = next_flag;
    const PopulationStore merged = f.pop();
    f.close(1);
    EXPECT_EQ(store_snapshot(f.pop()), store_snapshot(merged)) << next_flag;
    EXPECT_EQ(f.flags(1, 3), next_flag);
  }
}

// The match of pension status marks both adults' year -1: the partner's
// year is done, the couple continues the row the match made the reference
// adult (next year's ben_unit), and the joining adult's pension items are
// not rescaled.
TEST(MaritalTransitions, MatchedMarriageKeepsTheRowTheMatchChose) {
  MaritalFixture f(2);
  f.context.records_complete_year = 1990;  // the couple's reference is chosen here
  f.person(1, 40, 1, 1);
  f.person(2, 42, 1, 2);
  f.couple(1, 2, 3);
  f.pop().ben_unit(1, 3) = f.pop().ben_unit(2, 3) = 2;
  f.pop().humcap(1, 3) = 9;  // would win the choice by human capital
  f.pop().w(1, 3) = 30;
  f.pop().w(2, 3) = 50;
  f.pop().region(2, 3) = 7;
  f.flags(1, 2) = 0;
  f.flags(2, 2) = -1;
  f.flags(1, 3) = f.flags(2, 3) = 2;
  f.close(1);
  EXPECT_EQ(f.pop().ben_unit(1, 3), 2);
  EXPECT_EQ(f.pop().region(1, 3), 7);
  EXPECT_EQ(f.pop().w(1, 3), 80);
  EXPECT_EQ(f.flags(2, 2), 0);
  EXPECT_EQ(f.flags(1, 3), 1);
  EXPECT_EQ(f.flags(2, 3), 1);
}

TEST(MaritalTransitions, WidowhoodRescalesTheSurvivorsPensionItems) {
  {  // The partner dies: the reference adult keeps ExpectationOptions 22 of its items.
    MaritalFixture f(2, {{&JobOptions::ModelOptions, 11}, {&JobOptions::PensionOptions, 21}});
    f.person(1, 40, 2, 1);
    f.person(2, 45, 2, 1, 45);
    f.couple(1, 2, 2);
    f.pop().na(1, 3) = 1;
    f.pop().death_age(2) = 45;
    f.pop().OPpen(1, 3) = 100;
    f.pop().cp1(1, 3) = 10;
    f.pop().w(1, 3) = 60;
    f.close(1);
    EXPECT_EQ(f.pop().OPpen(1, 3), 50);
    EXPECT_EQ(f.pop().OPpenb(1, 3), 50 * 4.0);  // before receipt: the earliest-age factor
    EXPECT_EQ(f.pop().cp1(1, 3), 5);
    EXPECT_EQ(f.pop().w2(1, 3), 60 + 200);
    EXPECT_EQ(f.flags(1, 3), 1);
  }
  {  // The reference adult dies: the partner takes the balances over.
    MaritalFixture f(2, {{&JobOptions::ModelOptions, 11}});
    f.person(1, 40, 2, 1, 40);
    f.person(2, 45, 2, 1);
    f.couple(1, 2, 2);
    f.pop().na(1, 3) = f.pop().na(2, 3) = 1;
    f.pop().death_age(1) = 40;
    f.pop().OPpen(1, 3) = 100;
    f.pop().w(1, 3) = 60;
    f.close(1);
    EXPECT_EQ(f.pop().OPpen(2, 3), 50);
    EXPECT_EQ(f.pop().w(2, 3), 60);
    EXPECT_EQ(f.pop().OPpen(1, 3), 0);  // the deceased row holds nothing next year
    EXPECT_EQ(f.pop().w(1, 3), 0);
    EXPECT_EQ(f.flags(2, 3), 1);
    EXPECT_EQ(f.pop().ret(2, 3), 0);  // below the earliest retirement age
  }
}

TEST(MaritalTransitions, SurvivorAbsentWithoutEmigratingIsADiscrepancy) {
  MaritalFixture f(2);
  f.person(1, 40, 2, 1, 40);
  f.person(2, 45, 2, 1, 45);
  f.couple(1, 2, 2);
  f.pop().na(1, 3) = 1;
  f.pop().death_age(2) = 45;  // the partner dies; the reference adult vanishes
  EXPECT_EQ(fatal_lines([&] { f.close(1); }),
            (std::vector<std::string>{"discrepency in evaluating transition for marital status",
                                      "please contact TOVEK for support"}));
}

TEST(MaritalTransitions, SeparationSharesAndTheChildOfTheOldestAge) {
  MaritalFixture f(2, {{&JobOptions::ConsumptionOptions, 1}, {&JobOptions::ModelOptions, 19}});
  JobOptions& o = f.options();
  o.DemographicOptions(6) = 2;  // children aged 0 to 2 (slots 1 to 3)
  o.DemographicOptions(7) = 1;
  o.DemographicOptions(8) = 2;
  o.DemographicOptions(9) = 30;
  f.job().settings.child_place_count = 2;
  f.pop().child_birth_periods.allocate(2, 3, 2);
  Innovations& in = f.job().innovations;
  in.children_by_age.resize(2, 61, 3);
  f.person(1, 32, 2, 1);
  f.person(2, 32, 2, 1);
  f.couple(1, 2, 2);
  f.pop().na(1, 3) = f.pop().na(2, 3) = 1;
  f.pop().w(1, 3) = 100;
  // Child aged 2 (M) in place 1, child aged 1 in place 2. The partner plans
  // both at their next ages; slot M + 2 does not exist, so the oldest stays.
  for (int s = 1; s <= 3; ++s) f.pop().child_birth_periods(1, s, 1) = 5;
  for (int s = 1; s <= 2; ++s) f.pop().child_birth_periods(1, s, 2) = 7;
  const int next_column = 33 - 20 + 1;
  in.children_by_age(2, next_column, 3) = 1;  // the child aged 1 at its next age 2
  f.close(1);
  EXPECT_EQ(f.pop().w(2, 3), 50);
  EXPECT_EQ(f.pop().w(1, 3), 50);
  // The child aged 1 (born at 31) is the first occupied place of the group.
  EXPECT_EQ(f.pop().child_birth_periods(2, 1, 1), 5);
  EXPECT_EQ(f.pop().child_birth_periods(1, 1, 1), 0);
  EXPECT_EQ(f.pop().child_birth_periods(1, 1, 2), 7);
}

// Twelve rows: marriages, a death with outside heirs shared by two deaths,
// separations, widowhoods and continuing couples, closed through the
// parallel loop: bitwise the same at 1 and 8 threads.
std::vector<double> close_mixed_year(int threads) {
  MaritalFixture f(12, {{&JobOptions::ModelOptions, 11}});
  f.options().EconomyOptions(50) = 1;
  PopulationStore& p = f.pop();
  f.person(1, 40, 1, 1);  // marries 2
  f.person(2, 41, 1, 2);
  f.couple(1, 2, 3);
  f.person(3, 50, 1, 3, 50);  // dies; heirs of age 25
  p.death_age(3) = 50;
  f.person(4, 50, 1, 4, 50);  // dies after 3 in row order: the third heir
  p.death_age(4) = 50;
  f.person(5, 25, 1, 5);
  f.person(6, 25, 1, 6);
  f.person(7, 25, 1, 7);
  f.person(8, 45, 2, 8);  // separates from 9
  f.person(9, 44, 2, 8);
  f.couple(8, 9, 2);
  p.na(8, 3) = p.na(9, 3) = 1;
  p.ben_unit(9, 3) = 9;
  f.person(10, 60, 2, 10);  // continues with 11
  f.person(11, 61, 2, 10);
  f.couple(10, 11, 2);
  f.couple(10, 11, 3);
  f.person(12, 30, 1, 12);
  for (int r = 1; r <= 12; ++r) {
    p.w(r, 3) = 10.0 * r;
    p.humcap(r, 3) = 1.0 + 0.1 * r;
    p.OPpen(r, 3) = r;
    if (p.age(r, 3) > 0.5) f.flags(r, 3) = 2;  // the simulation's opening marks
  }
  omp_set_num_threads(threads);
  close_marital_year(f.job(), 2, f.context);
  // The events took place: the merge, the bequests in row order (row 4 finds
  // rows 5 and 6 already heirs of row 3 and leaves to row 7), the separation.
  EXPECT_EQ(p.w(1, 3), 30);
  EXPECT_EQ(p.w(2, 3), 30);
  EXPECT_EQ(p.inherit_val(5, 1), 15);
  EXPECT_EQ(p.inherit_val(6, 1), 15);
  EXPECT_EQ(p.inherit_val(7, 1), 40);
  EXPECT_EQ(p.donor(7), 4);
  EXPECT_EQ(p.w(9, 3), 40);  // half of the reference row's 80
  EXPECT_EQ(p.w(11, 3), 100);
  std::vector<double> all = store_snapshot(p);
  for (int r = 1; r <= 12; ++r)
    for (int c = 1; c <= 4; ++c) all.push_back(f.flags(r, c));
  return all;
}

TEST(MaritalTransitions, ClosingAYearGivesTheSameStoreAtOneAndEightThreads) {
  const int before = max_threads();
  const std::vector<double> serial = close_mixed_year(1);
  const std::vector<double> parallel = close_mixed_year(8);
  omp_set_num_threads(before);
  ASSERT_EQ(serial.size(), parallel.size());
  EXPECT_EQ(0, std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(double)));
}

}  // namespace
