/*
 * Checks who inherits and how much when row 1 dies, by calling bequeath_wealth on a six-row
 * population and reading the heirs' slots. The candidates start at age 40, so none matches the
 * outsider target of 50 - 25 = 25 until a test changes an age. Each case or variant builds its own
 * fixture because a call leaves donor marks and filled slots behind.
 */
#include "events/bequests.h"

#include <gtest/gtest.h>

#include "core/nint.h"
#include "events/family_events_testing.h"

namespace {

// Row 1 dies at 50 in year column 2 with wealth 90 carried into column 3;
// rows 2 to 6 are the candidates, present next year unless said otherwise.
struct BequestFixture : FamilyStoreFixture {
  explicit BequestFixture(int places = 2)
      : FamilyStoreFixture(6, 4, 2, 0, {{&JobOptions::ModelOptions, 19}}, 1, places) {
    options().EconomyOptions(50) = 1;
    PopulationStore& p = pop();
    p.age(1, 2) = 50;
    p.w(1, 3) = 90;
    for (int r = 2; r <= 6; ++r) {
      p.age(r, 2) = 40;
      p.age(r, 3) = 41;
    }
  }
  // A slot still marked 999 reads as 0, so its stored value does not matter.
  double share(int row, int slot = 1) {
    return nint(pop().inherit_age(row, slot)) == 999 ? 0.0 : pop().inherit_val(row, slot);
  }
};

TEST(Bequests, ChildrenPresentNextYearShareAndFullSlotsAreNotReshared) {
  BequestFixture f;
  PopulationStore& p = f.pop();
  p.child_link(1, 1) = 2;
  p.child_link(1, 2) = 3;
  for (int m = 1; m <= 5; ++m) p.inherit_age(3, m) = 30;  // full slots
  bequeath_wealth(f.job(), 1, 2, false);
  // Row 3 still counts as an heir, so row 2 gets 90 / 2 = 45 and not 90.
  EXPECT_EQ(f.share(2), 45);
  EXPECT_EQ(p.inherit_age(2, 1), 41);
  EXPECT_EQ(p.inherit_val(3, 5), 0);
  EXPECT_EQ(p.w(1, 3), 90);  // the dead row keeps its wealth
  p.age(3, 3) = 0;           // an absent child is no heir
  // Frees the slot filled by the first call, so the second share lands where share(2) looks.
  p.inherit_age(2, 1) = 999;
  bequeath_wealth(f.job(), 1, 2, false);
  EXPECT_EQ(f.share(2), 90);
}

TEST(Bequests, OutsideHeirsByAgeRegionAndDonor) {
  // Row 5 gets nothing in the first case because the scan stops at two heirs. In the second, row 3
  // has a free slot but stays a mere fallback, as row 5 has no donor.
  const struct {
    const char* what;
    std::vector<int> matching, with_donor, slot_taken;
    std::vector<double> shares;  // rows 2 to 6
  } cases[] = {
      {"two without a donor", {2, 4, 5}, {}, {}, {45, 0, 45, 0, 0}},
      {"one without a donor", {3, 5}, {3}, {}, {0, 0, 0, 90, 0}},
      {"fallback with a free first slot", {2, 3}, {2, 3}, {2}, {0, 90, 0, 0, 0}},
      {"no fallback", {2, 3}, {2, 3}, {2, 3}, {0, 0, 0, 0, 0}},
      {"nobody matching", {}, {}, {}, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    BequestFixture f;
    PopulationStore& p = f.pop();
    for (int r : c.matching) p.age(r, 2) = 25;
    // Zero is enough to count as having a donor, since only negative values are free.
    for (int r : c.with_donor) p.donor(r) = 0;
    for (int r : c.slot_taken) {
      p.inherit_age(r, 1) = 10;
      p.inherit_val(r, 1) = 0;
    }
    bequeath_wealth(f.job(), 1, 2, false);
    for (int r = 2; r <= 6; ++r) {
      // A first slot taken by the setup holds age 10, so a share for that row would be in slot 2.
      const int slot = nint(p.inherit_age(r, 1)) == 10 ? 2 : 1;
      EXPECT_EQ(f.share(r, slot), c.shares[static_cast<std::size_t>(r - 2)]) << c.what << " " << r;
    }
  }
}

TEST(Bequests, TargetAgeRegionEducationAndTheHeirList) {
  BequestFixture f(1);  // one child place: only the first heir is recorded there
  PopulationStore& p = f.pop();
  p.age(1, 2) = 40;  // heirs aged max(20, 15) = 20
  p.region(1, 2) = 3;
  for (int r : {2, 3, 4}) {
    p.age(r, 2) = 20;
    p.region(r, 2) = 3;
  }
  p.region(2, 2) = 2;  // another region
  bequeath_wealth(f.job(), 1, 2, false);
  EXPECT_EQ(f.share(2), 0);
  EXPECT_EQ(f.share(3), 45);
  EXPECT_EQ(f.share(4), 45);
  EXPECT_EQ(p.donor(3), 1);
  // The single child place holds just the first heir, yet row 4 was still paid its 45.
  EXPECT_EQ(p.child_link(1, 1), 3);
  EXPECT_EQ(p.child_link.extent(2), 1);
}

TEST(Bequests, NothingLeftWithoutWealthOrWhenBothDieWithoutChildren) {
  for (int variant = 0; variant < 3; ++variant) {
    BequestFixture f;
    PopulationStore& p = f.pop();
    // Makes row 2 a valid outside heir, so that only the variant's own condition can keep it from
    // inheriting. Variant 0 sits exactly on the 0.5 threshold, which is not enough.
    p.age(2, 2) = 25;
    if (variant == 0) p.w(1, 3) = 0.5;
    if (variant == 1) f.options().EconomyOptions(50) = 0;
    bequeath_wealth(f.job(), 1, 2, variant == 2);
    EXPECT_EQ(f.share(2), 0) << variant;
    // An untouched donor shows that the call returned before marking anyone.
    EXPECT_EQ(p.donor(2), -1) << variant;
  }
}

}  // namespace
