#include "events/marriage_merge.h"

#include <gtest/gtest.h>

#include "events/marital_testing.h"

namespace {

// One child group of reference age 30 with two places; children aged 0 to 3.
struct ChildMoveFixture : MaritalFixture {
  ChildMoveFixture() : MaritalFixture(2, {{&JobOptions::ConsumptionOptions, 1}}) {
    JobOptions& o = options();
    o.DemographicOptions(6) = 3;
    o.DemographicOptions(7) = 1;
    o.DemographicOptions(8) = 2;
    o.DemographicOptions(9) = 30;
    job().settings.child_place_count = 2;
    reshape_child_records();
    job().innovations.children_by_age.resize(2, 61, 4);
  }
  void history(int row, int place, std::initializer_list<double> slots) {
    int s = 1;
    for (double v : slots) pop().child_birth_periods(row, s++, place) = v;
  }
  std::vector<double> place(int row, int p) {
    std::vector<double> v;
    for (int s = 1; s <= 4; ++s) v.push_back(pop().child_birth_periods(row, s, p));
    return v;
  }
};

TEST(MarriageMerge, ChildHistoryCopiedUpToTheYoungerGroupAgeAndCarriedOn) {
  ChildMoveFixture f;
  f.history(2, 1, {5, 6, 0, 0});  // group age 1 for the adult aged 31
  move_child_history(f.job(), 2, 1, 1, 31, 33);
  EXPECT_EQ(f.place(1, 1), (std::vector<double>{5, 6, 6, 6}));  // group age 3 in the keeping row
  EXPECT_EQ(f.place(2, 1), (std::vector<double>{0, 0, 0, 0}));
  // No free place in the keeping row: the child's history is dropped.
  f.history(2, 1, {5, 6, 0, 0});
  f.history(1, 2, {1, 0, 0, 0});
  move_child_history(f.job(), 2, 1, 1, 31, 33);
  EXPECT_EQ(f.place(1, 2), (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(f.place(2, 1), (std::vector<double>{0, 0, 0, 0}));
}

TEST(MarriageMerge, JoiningAdultsChildrenMoveOnMarriage) {
  ChildMoveFixture f;
  f.person(1, 33, 1, 1);
  f.person(2, 31, 1, 2);
  f.couple(1, 2, 3);
  f.pop().humcap(1, 3) = 5;  // row 1 keeps (ties and larger human capital)
  f.context.records_complete_year = 1990;
  f.history(2, 1, {5, 6, 0, 0});
  f.job().innovations.children_by_age(2, 31 - 20 + 1, 2) = 1;  // the child aged 1
  f.flags(1, 3) = f.flags(2, 3) = 2;  // present next year, not yet carried
  f.close(1);
  EXPECT_EQ(f.pop().ben_unit(2, 3), 1);
  EXPECT_EQ(f.place(1, 1), (std::vector<double>{5, 6, 6, 6}));
  EXPECT_EQ(f.place(2, 1), (std::vector<double>{0, 0, 0, 0}));
}

TEST(MarriageMerge, KeepingRowChosenByRetirementThenHumanCapital) {
  const struct {
    double ret1, ret2, h1, h2;
    int keeping;
  } cases[] = {{0, 0, 2, 2, 1}, {0, 0, 2, 3, 2}, {1, 1, 4, 3, 1}, {0, 1, 9, 1, 2}, {1, 0, 1, 9, 1}};
  for (const auto& c : cases) {
    MaritalFixture f(2);
    f.context.records_complete_year = 1990;  // the year closed is after it
    f.person(1, 40, 1, 1);
    f.person(2, 41, 1, 2);
    f.couple(1, 2, 3);
    f.pop().ret(1, 3) = c.ret1;
    f.pop().ret(2, 3) = c.ret2;
    f.pop().humcap(1, 3) = c.h1;
    f.pop().humcap(2, 3) = c.h2;
    f.pop().region(1, 3) = 1;
    f.pop().region(2, 3) = 2;
    // The opening marks of the simulation: present next year, not yet carried.
    f.flags(1, 3) = f.flags(2, 3) = 2;
    f.close(1);
    EXPECT_EQ(f.flags(1, 3), 1);
    EXPECT_EQ(f.flags(2, 3), 1);
    EXPECT_EQ(f.pop().ben_unit(1, 3), c.keeping);
    EXPECT_EQ(f.pop().ben_unit(2, 3), c.keeping);
    EXPECT_EQ(f.pop().region(1, 3), c.keeping);
    EXPECT_EQ(f.pop().ret(3 - c.keeping, 3), f.pop().ret(c.keeping, 3));
  }
}

}  // namespace
