#include "events/marriage_transfer.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>

#include "core/nint.h"
#include "core/parallel_for.h"
#include "events/cross_unit_pass.h"
#include "events/family_events_testing.h"
#include "events/individual_consumption.h"
#include "population/population_test_job.h"

namespace {

// Children aged 0 to 3; group 1 of reference age 25 with places 1 and 2 (its
// window up to 28), group 2 of reference age 32 with place 3.
struct TransferFixture : FamilyStoreFixture {
  Vec1<std::int32_t> grown_child_row;
  explicit TransferFixture(int rows = 2)
      : FamilyStoreFixture(rows, 4, 2, 0,
                           {{&JobOptions::ConsumptionOptions, 1}, {&JobOptions::ModelOptions, 19}},
                           2, 3) {
    JobOptions& o = options();
    o.DemographicOptions(6) = 3;
    o.DemographicOptions(7) = 2;
    o.DemographicOptions(8) = 2;
    o.DemographicOptions(9) = 25;
    o.DemographicOptions(10) = 1;
    o.DemographicOptions(11) = 32;
    reshape_child_records();
    o.schedules.column16.resize(61);
    grown_child_row.resize(rows);
  }
  void history(int row, int place, std::initializer_list<double> slots) {
    int s = 1;
    for (double v : slots) pop().child_birth_periods(row, s++, place) = v;
  }
};

TEST(MarriageTransfer, HigherOccupiedPlaceMovesFromTheBirthPeriodOn) {
  TransferFixture f;
  PopulationStore& p = f.pop();
  p.age(1, 3) = 31;  // a child of M = 3 was born at 28: group 1; aged 6, taken as 3
  f.grown_child_row(1) = 2;
  f.history(1, 1, {1, 2, 3, 4});
  f.history(1, 2, {11, 12, 13, 14});
  p.cons_ind.fill(-1);
  transfer_spouse_data_on_marriage(f.job(), 1, 3, f.grown_child_row);
  EXPECT_EQ(f.grown_child_row(1), 0);
  // Birth period max(1, 3 - 3) = 1: the copy starts at slot 3 - 3 + 2 = 2.
  EXPECT_EQ(p.cons_ind(2, 1), 12);
  EXPECT_EQ(p.cons_ind(2, 2), 13);
  EXPECT_EQ(p.cons_ind(2, 3), 14);
  EXPECT_EQ(p.cons_ind(2, 4), -1);
  for (int s = 1; s <= 4; ++s) {
    EXPECT_EQ(p.child_birth_periods(1, s, 2), 0);
    EXPECT_EQ(p.child_birth_periods(1, s, 1), s);  // one child per call
  }
}

TEST(MarriageTransfer, NothingToMoveAndChildAgeLimits) {
  {
    TransferFixture f;
    f.pop().age(1, 3) = 31;
    f.grown_child_row(1) = 2;
    f.history(1, 1, {0.01, 0.005, 0, 0});
    f.pop().cons_ind.fill(-1);
    transfer_spouse_data_on_marriage(f.job(), 1, 3, f.grown_child_row);
    EXPECT_EQ(f.grown_child_row(1), 0);
    EXPECT_EQ(f.pop().cons_ind(2, 3), -1);
    EXPECT_EQ(f.pop().child_birth_periods(1, 1, 1), 0.01);
  }
  {  // Aged 3 less than the group's reference age: raised to 0, one period.
    TransferFixture f;
    f.pop().age(1, 3) = 22;  // F = 19 in group 1, child age 22 - 25 < 0
    f.grown_child_row(1) = 2;
    f.history(1, 2, {5, 6, 7, 8});
    f.pop().cons_ind.fill(-1);
    transfer_spouse_data_on_marriage(f.job(), 1, 3, f.grown_child_row);
    EXPECT_EQ(f.pop().cons_ind(2, 3), 5);
    EXPECT_EQ(f.pop().cons_ind(2, 2), -1);
  }
  {  // An adult younger than the oldest dependent age fits no group.
    TransferFixture f;
    f.pop().age(1, 3) = 2;
    f.grown_child_row(1) = 2;
    EXPECT_EQ(
        fatal_lines([&] { transfer_spouse_data_on_marriage(f.job(), 1, 3, f.grown_child_row); }),
        (std::vector<std::string>{"problem identifying child birth period when transfering",
                                  "data from spouse to reference adult on marriage"}));
  }
}

// Forty units, each the parent of the next row's grown child, step in
// parallel: each writes its own consumption split and defers the hand-over,
// which writes the grown child's row (also stepped in the loop). The result
// is the same at 1 and 8 threads.
std::vector<double> step_units(int threads) {
  const int rows = 40;
  TransferFixture f(rows);
  PopulationStore& p = f.pop();
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= 4; ++c) {
      p.age(r, c) = 28 + c + (r % 5);
      p.na(r, c) = r % 3 == 0 ? 2 : 1;
      p.cons(r, c) = 10 * r + c;
      p.ben_unit(r, c) = r;
    }
    p.nk_all(r, 3, 1) = r % 2 == 0 ? 2 : 0;
    p.nk(r, 3) = p.nk_all(r, 3, 1);
    f.history(r, 2, {r + 0.5, r + 1.5, r + 2.5, r + 3.5});
    if (r < rows) f.grown_child_row(r) = r + 1;
  }
  struct Transfer {
    int row;
  };
  omp_set_num_threads(threads);
  DeferredUnitCalls<Transfer> deferred(max_threads());
  parallel_for(1, rows + 1, Schedule::kDynamic, [&](int thread_id, std::int64_t i) {
    const int row = static_cast<int>(i);
    compute_individual_consumption(f.job(), row, 3, 3, nint(p.age(row, 3)), 65, 1);
    if (f.grown_child_row(row) > 0) deferred.defer(thread_id, {row});
  });
  deferred.run_in_row_order([&](const Transfer& t) {
    transfer_spouse_data_on_marriage(f.job(), t.row, 3, f.grown_child_row);
  });
  std::vector<double> all = store_snapshot(p);
  for (int r = 1; r <= rows; ++r) all.push_back(f.grown_child_row(r));
  return all;
}

TEST(MarriageTransfer, DeferredHandOversGiveTheSameStoreAtOneAndEightThreads) {
  const int before = max_threads();
  const std::vector<double> serial = step_units(1);
  const std::vector<double> parallel = step_units(8);
  omp_set_num_threads(before);
  ASSERT_EQ(serial.size(), parallel.size());
  EXPECT_EQ(0, std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(double)));
}

}  // namespace
