#include "population/population_rows.h"

#include <gtest/gtest.h>

#include "population/population_test_job.h"

namespace {

using O = JobOptions;

// Three rows, four years held, outcome span five, base year column 2; the
// optional arrays of the row operations on, and the innovation records of
// three persons over four ages with two child-age planes.
struct RowsJob : PopulationTestJob {
  Array2<double> adults{3, 4}, health{3, 4}, carer_status{3, 4};
  Array3<double> children{3, 4, 2}, disabled_children{3, 4, 2};
  Vec1<double> bound_1{3}, bound_2{3};

  RowsJob() {
    set(&O::ModelOptions, 62, 1).set(&O::ModelOptions, 11, 1).set(&O::ModelOptions, 18, 1);
    set(&O::ModelOptions, 19, 1).set(&O::ModelOptions, 45, 1).set(&O::EmploymentOptions, 3, 1);
    set(&O::PolicyParameters, 12, 20).set(&O::PolicyParameters, 13, 22);  // two user_tax slices
    set(&O::ConsumptionOptions, 1, 1);
    job.settings.child_place_count = 2;
    allocate_population_characteristics(job, 3, 5);
    store().data_labour_status.allocate(3);
    fill_distinct(store());
    double next = 1e6;
    for (auto* a : {&adults, &health, &carer_status})
      for (auto& x : a->storage()) x = next++;
    for (auto* a : {&children, &disabled_children})
      for (auto& x : a->storage()) x = next++;
    for (auto* a : {&bound_1, &bound_2})
      for (auto& x : a->storage()) x = next++;
  }
  InnovationRecordArrays records() {
    return {&adults, &children, &disabled_children, &bound_1, &bound_2, &health, &carer_status};
  }
};

}  // namespace

TEST(PopulationRows, ClearBlanksTheBaseYearAndLeavesTheRest) {
  RowsJob t;
  const PopulationStore before = t.store();
  const auto adults_before = t.adults;
  clear_benefit_unit_characteristics(t.job, t.records(), 2);
  const PopulationStore& s = t.store();
  EXPECT_EQ(s.psnno(2), 0);
  EXPECT_EQ(s.data_labour_status(2), 0);
  EXPECT_EQ(s.age(2, 2), 0);
  EXPECT_EQ(s.OPpen(2, 2), 0);
  EXPECT_EQ(s.hlthstate(2, 2), 0);
  EXPECT_EQ(s.wage_offer(2, 2), 0);
  for (int stage = 1; stage <= 5; ++stage) EXPECT_EQ(s.education(2, stage), 0);
  EXPECT_EQ(s.prec(2, 1), 999);
  EXPECT_EQ(s.prec(2, 2), 999);
  EXPECT_EQ(t.bound_1(2), -1);
  EXPECT_EQ(t.bound_2(2), 999);
  EXPECT_EQ(t.adults(2, 1), 0);
  EXPECT_EQ(t.children(2, 1, 2), 0);
  EXPECT_EQ(t.carer_status(2, 1), 0);
  // Other columns, later ages, other rows and arrays outside the list keep theirs.
  EXPECT_EQ(t.adults(2, 2), adults_before(2, 2));
  EXPECT_EQ(t.adults(1, 1), adults_before(1, 1));
  for (int col : {1, 3, 4}) {
    EXPECT_EQ(s.age(2, col), before.age(2, col));
    EXPECT_EQ(s.w(2, col), before.w(2, col));
  }
  EXPECT_EQ(s.cons.storage(), before.cons.storage());
  EXPECT_EQ(s.yrenter.storage(), before.yrenter.storage());
  EXPECT_EQ(s.death_age.storage(), before.death_age.storage());
  EXPECT_EQ(s.educndage.storage(), before.educndage.storage());
  EXPECT_EQ(s.w(1, 2), before.w(1, 2));
}

TEST(PopulationRows, CopyTakesExactlyWhatTheClearBlanks) {
  RowsJob t;
  const PopulationStore before = t.store();
  copy_benefit_unit_characteristics(t.job, t.records(), 1, 3);
  const PopulationStore& s = t.store();
  EXPECT_EQ(s.psnno(3), before.psnno(1));
  EXPECT_EQ(s.age(3, 2), before.age(1, 2));
  EXPECT_EQ(s.prec(3, 2), before.prec(1, 2));
  EXPECT_EQ(s.education(3, 4), before.education(1, 4));
  EXPECT_EQ(t.children(3, 1, 2), t.children(1, 1, 2));
  EXPECT_EQ(t.bound_2(3), t.bound_2(1));
  EXPECT_EQ(s.age(3, 3), before.age(3, 3));  // not column R
  EXPECT_EQ(s.cons(3, 2), before.cons(3, 2));
  EXPECT_NE(t.adults(3, 2), t.adults(1, 2));
  // The source row is untouched and a copy onto itself changes nothing.
  clear_benefit_unit_characteristics(t.job, t.records(), 2);
  const auto mid = store_snapshot(s);
  copy_benefit_unit_characteristics(t.job, t.records(), 1, 1);
  EXPECT_EQ(store_snapshot(s), mid);
  EXPECT_EQ(s.psnno(1), before.psnno(1));
}

TEST(PopulationRows, ClearAndCopyRefuseMissingRecordsAndRows) {
  RowsJob t;
  InnovationRecordArrays missing = t.records();
  missing.carer_status_by_age = nullptr;
  const auto before = store_snapshot(t.store());
  EXPECT_THROW(clear_benefit_unit_characteristics(t.job, missing, 1), FatalStop);
  EXPECT_THROW(copy_benefit_unit_characteristics(t.job, t.records(), 1, 4), FatalStop);
  EXPECT_EQ(store_snapshot(t.store()), before);
}

TEST(PopulationRows, SwapExchangesEveryColumnAndTwiceRestores) {
  RowsJob t;
  const PopulationStore before = t.store();
  swap_benefit_units(t.job, 1, 3);
  const PopulationStore& s = t.store();
  EXPECT_EQ(s.w(1, 5), before.w(3, 5));  // beyond the years held as well
  EXPECT_EQ(s.ben(3, 4, 7), before.ben(1, 4, 7));
  EXPECT_EQ(s.user_tax(1, 5, 2), before.user_tax(3, 5, 2));
  EXPECT_EQ(s.nk_all(1, 4, 1), before.nk_all(3, 4, 1));
  EXPECT_EQ(s.nk_psnno(3, 2), before.nk_psnno(1, 2));
  EXPECT_EQ(s.inherit_val(1, 5), before.inherit_val(3, 5));
  EXPECT_EQ(s.hlthstate(1, 1), before.hlthstate(3, 1));
  // prec moves its first column only; column 2 stays with the row.
  EXPECT_EQ(s.prec(1, 1), before.prec(3, 1));
  EXPECT_EQ(s.prec(1, 2), before.prec(1, 2));
  EXPECT_EQ(s.prec(3, 2), before.prec(3, 2));
  EXPECT_EQ(s.w(2, 3), before.w(2, 3));
  // Links, birth periods and labour status stay with the row numbers.
  EXPECT_EQ(s.spouse_link.storage(), before.spouse_link.storage());
  EXPECT_EQ(s.child_link.storage(), before.child_link.storage());
  EXPECT_EQ(s.child_birth_periods.storage(), before.child_birth_periods.storage());
  EXPECT_EQ(s.data_labour_status.storage(), before.data_labour_status.storage());
  swap_benefit_units(t.job, 3, 1);
  EXPECT_EQ(store_snapshot(s), store_snapshot(before));
  swap_benefit_units(t.job, 2, 2);
  EXPECT_EQ(store_snapshot(s), store_snapshot(before));
}

// The slices exchanged are counted from the policy parameters at the time of
// the exchange, never past those the store holds; a count of none stops.
TEST(PopulationRows, SwapCountsTheUserTaxSlicesAndStopsWithoutAny) {
  for (double later_count : {23.0, 25.0}) {  // 3 and 5 slices asked, 2 held
    RowsJob t;
    const PopulationStore before = t.store();
    t.set(&O::PolicyParameters, 13, later_count);
    swap_benefit_units(t.job, 1, 2);
    EXPECT_EQ(t.store().user_tax(1, 3, 2), before.user_tax(2, 3, 2));
    EXPECT_EQ(t.store().user_tax(2, 5, 1), before.user_tax(1, 5, 1));
  }
  {
    RowsJob t;
    t.set(&O::PolicyParameters, 13, 21.0);  // one slice of the two
    const PopulationStore before = t.store();
    swap_benefit_units(t.job, 1, 2);
    EXPECT_EQ(t.store().user_tax(1, 3, 1), before.user_tax(2, 3, 1));
    EXPECT_EQ(t.store().user_tax(1, 3, 2), before.user_tax(1, 3, 2));
  }
  const std::vector<std::string> stop{
      "problem in loading user_tax input - contact TOVEK for support"};
  {
    RowsJob t;
    t.set(&O::PolicyParameters, 13, 20.0);
    EXPECT_EQ(fatal_lines([&] { swap_benefit_units(t.job, 1, 2); }), stop);
  }
  // 20.4 and 20.6 allocate a slice (21 - 20), while 20.6 - 20.4 rounds to none.
  PopulationTestJob empty;
  empty.set(&O::PolicyParameters, 12, 20.4).set(&O::PolicyParameters, 13, 20.6);
  allocate_population_characteristics(empty.job, 2, 4);
  fill_distinct(empty.store());
  ASSERT_TRUE(empty.store().user_tax.present());
  const PopulationStore before = empty.store();
  EXPECT_EQ(fatal_lines([&] { swap_benefit_units(empty.job, 1, 2); }), stop);
  EXPECT_EQ(store_snapshot(empty.store()), store_snapshot(before));
  EXPECT_THROW(swap_benefit_units(empty.job, 0, 2), FatalStop);
}
