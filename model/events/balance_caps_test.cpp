#include "events/balance_caps.h"

#include <gtest/gtest.h>

#include "events/family_events_testing.h"

namespace {

// Occupational and personal pots and cp2 held; next-age bounds U5 = 100,
// U6 = 60, U8 = 5; the cap factor t = 10.
struct CapsFixture : FamilyStoreFixture {
  AgeBounds bounds;
  CapsFixture()
      : FamilyStoreFixture(1, 3, 2, 0,
                           {{&JobOptions::ModelOptions, 11},
                            {&JobOptions::ModelOptions, 26},
                            {&JobOptions::PensionOptions, 23}}) {
    bounds.U.fill(1000);
    bounds.U[5] = 100;
    bounds.U[6] = 60;
    bounds.U[8] = 5;
    options().PensionOptions(39) = options().PensionOptions(40) = options().PensionOptions(41) =
        1e6;
  }
  void items(double op, double pp, double cp2) {
    pop().OPpen(1, 3) = op;
    pop().PPpen(1, 3) = pp;
    pop().cp2(1, 3) = cp2;
  }
  void cap(int mode, bool in_receipt, double c2 = 0, double t = 10) {
    job().settings.pension_state_mode = mode;
    PensionCapInputs in;
    in.A = 66;
    in.P = in_receipt ? 65 : 67;
    in.c2 = c2;
    in.t = t;
    cap_pension_items(job(), 1, 2, in, bounds);
  }
};

TEST(BalanceCaps, PensionCapsBeforeAndInReceipt) {
  const struct {
    int mode;
    bool receipt;
    double op, pp, cp2, c2, op_after, pp_after, cp2_after;
  } cases[] = {
      {0, false, 150, 80, 9, 0, 100, 60, 9},  // each pot to its own bound
      {3, false, 150, 80, 9, 12, 0, 60, 9},   // 100 - 12 x 10 < 0: 0, never negative
      {4, false, 50, 80, 9, 2, 50, 40, 9},    // 60 - 2 x 10
      {2, false, 50, 20, 9, 0, 50, 20, 5},    // mode 2 caps cp2 before receipt
      {2, true, 50, 20, 9, 0, 50, 20, 9},     // ... and not in receipt
      {1, true, 50, 20, 9, 0, 50, 20, 5},     // mode 1 at every age
      {0, true, 70, 50, 0, 0, 70, 30, 0},     // in receipt: PP within U5 - OP, not U6
      {3, true, 70, 50, 0, 3, 70, 0, 0},      // and less the cp2 offset
      {3, true, 60, 50, 0, 3, 60, 10, 0},
  };
  for (const auto& c : cases) {
    CapsFixture f;
    f.items(c.op, c.pp, c.cp2);
    f.cap(c.mode, c.receipt, c.c2);
    EXPECT_EQ(f.pop().OPpen(1, 3), c.op_after) << c.mode << c.receipt << c.op;
    EXPECT_EQ(f.pop().PPpen(1, 3), c.pp_after) << c.mode << c.receipt << c.op;
    EXPECT_EQ(f.pop().cp2(1, 3), c.cp2_after) << c.mode << c.receipt << c.op;
  }
}

TEST(BalanceCaps, SingleBoundsHalvedOnlyUnderTheOption) {
  CapsFixture f;
  AgeBounds b = f.bounds;
  halve_single_pension_bounds(f.job(), b);
  EXPECT_EQ(b.U[5], 100);
  f.options().PensionOptions(17) = 1;
  halve_single_pension_bounds(f.job(), b);
  EXPECT_EQ(b.U[5], 50);
  EXPECT_EQ(b.U[6], 30);
  EXPECT_EQ(b.U[8], 5);
}

TEST(BalanceCaps, ValueItemsAndTotalWealth) {
  CapsFixture f;
  f.job().settings.pension_scale_value = 4;
  f.job().derived.first_series_year = 2000;
  f.job().derived.AgeYearDemographicProfiles(2).resize(61, 41);
  f.job().derived.AgeYearDemographicProfiles(2)(48, 22) = 3;  // next age index 48, year 2021
  f.items(10, 5, 0);
  f.pop().w(1, 3) = 100;
  set_value_items_and_total_wealth(f.job(), 1, 2, 80, 81, 47, 2020);  // before receipt at any age
  EXPECT_EQ(f.pop().OPpenb(1, 3), 40);
  EXPECT_EQ(f.pop().PPpenb(1, 3), 20);
  EXPECT_EQ(f.pop().w2(1, 3), 160);
  set_value_items_and_total_wealth(f.job(), 1, 2, 66, 65, 47, 2020);
  EXPECT_EQ(f.pop().OPpenb(1, 3), 30);
  EXPECT_EQ(f.pop().w2(1, 3), 145);
}

}  // namespace
