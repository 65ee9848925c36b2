/*
 * Checks the partner search, the linking of two adults and the alignment of existing couples. The
 * scan and the index are run side by side, on a small column with hand-set answers and on a large
 * random one, and must agree on both the row and the flag. The linking and alignment tests set up
 * two rows, call the routine once and compare the fields of both rows, since some amounts are
 * shared and others stay with one adult.
 */
#include "events/spouse_links.h"

#include <gtest/gtest.h>

#include <random>

#include "events/family_events_testing.h"

namespace {

TEST(SpouseFind, LowestOtherRowAndTheNotFoundCases) {
  FamilyStoreFixture f(6, 3, 2, 0, {{&JobOptions::ModelOptions, 18}});
  PopulationStore& p = f.pop();
  const double ids[] = {4, 2, 4.4, 7, 3.6, 4};  // rows 1, 3, 5?, 6: NINT 4, 4, 4 (3.6 -> 4)
  // Rows 1, 3, 5 and 6 round to 4 and form one unit; rows 2 and 4 are single.
  for (int r = 1; r <= 6; ++r) p.ben_unit(r, 2) = ids[r - 1];
  SpouseIndex index;
  index.build(p, 2, 6);
  const struct {
    int row, limit, found, flag;
  } cases[] = {
      {1, 6, 3, 0}, {3, 6, 1, 0}, {6, 6, 1, 0},
      {5, 6, 1, 0}, {2, 6, 7, 1},  // single: row_limit + 1
      {6, 2, 1, 0},                // the limit does not bound the asking row
      {3, 2, 1, 0}, {1, 2, 3, 1},
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that both outputs are written, including the zero flag on success.
    std::int32_t found = -1, flag = -1;
    SPOUSE_FIND(f.job(), 2, c.row, found, c.limit, &flag);
    EXPECT_EQ(found, c.found) << c.row << " " << c.limit;
    EXPECT_EQ(flag, c.flag) << c.row << " " << c.limit;
    SpouseIndex limited;
    // Built with the case's own limit, so asking for row 6 with limit 2 takes the binary search,
    // and rows within the limit take the stored answer.
    limited.build(p, 2, c.limit);
    std::int32_t indexed = -1, indexed_flag = -1;
    SPOUSE_FIND(f.job(), limited, c.row, indexed, &indexed_flag);
    EXPECT_EQ(indexed, c.found) << c.row << " " << c.limit;
    EXPECT_EQ(indexed_flag, c.flag);
  }
  std::int32_t found = 0;
  // Without a flag pointer the missing partner is fatal, and the last line names the row that
  // asked.
  EXPECT_EQ(
      fatal_lines([&] { SPOUSE_FIND(f.job(), 2, 2, found, 6); }),
      (std::vector<std::string>{"problem in identifying spouse of benefit unit reference person",
                                "please contact TOVEK for support", "2"}));
  EXPECT_EQ(
      fatal_lines([&] { SPOUSE_FIND(f.job(), index, 4, found); }),
      (std::vector<std::string>{"problem in identifying spouse of benefit unit reference person",
                                "please contact TOVEK for support", "4"}));
}

TEST(SpouseFind, IndexAgreesWithTheScanOnARandomColumn) {
  const int rows = 3000;
  FamilyStoreFixture f(rows, 2, 1, 0);
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> id(1, 1800);
  // 3000 rows over 1800 identifiers mix single rows with groups of two or more. The added 0, 0.25
  // and 0.5 make raw values differ inside a unit, so both searches must round alike.
  for (int r = 1; r <= rows; ++r) f.pop().ben_unit(r, 1) = id(gen) + 0.25 * (r % 3);
  // The full limit uses stored answers only, 1700 sends the later rows to the binary search, and 1
  // leaves a single row to be found.
  for (int limit : {rows, 1700, 1}) {
    SpouseIndex index;
    index.build(f.pop(), 1, limit);
    for (int r = 1; r <= rows; ++r) {
      std::int32_t scanned = 0, indexed = 0, flag1 = 0, flag2 = 0;
      SPOUSE_FIND(f.job(), 1, r, scanned, limit, &flag1);
      SPOUSE_FIND(f.job(), index, r, indexed, &flag2);
      ASSERT_EQ(scanned, indexed) << r << " " << limit;
      ASSERT_EQ(flag1, flag2);
    }
  }
}

// Model age 40 (age index 21) has wealth bounds -10 .. 100, pension bounds
// 50 and cp2 bound 5.
struct LinkFixture : FamilyStoreFixture {
  explicit LinkFixture(std::vector<Switch> extra = {})
      : FamilyStoreFixture(2, 3, 2, 0, with_links(std::move(extra))) {
    StateGrid& grid = job().state_grid;
    grid.state_bounds.resize(61);
    StateBoundsOfAge b{};
    b.lower_now.fill(0);
    b.upper_now.fill(1000);
    // The arrays are 0-based while the bounds record is 1-based: slot 0 is dimension 1 (wealth),
    // slots 4 and 5 are the two pension pots, slot 7 is cp2.
    b.lower_now[0] = -10;
    b.upper_now[0] = 100;
    b.upper_now[4] = b.upper_now[5] = 50;
    b.upper_now[7] = 5;
    grid.state_bounds(21) = b;
    // High enough that the grid bounds, not these options, decide the pension caps.
    options().PensionOptions(39) = options().PensionOptions(40) = options().PensionOptions(41) =
        1e6;
    for (int r = 1; r <= 2; ++r) {
      pop().age(r, 2) = 40;
      // Regions 10 and 20 reveal which adult's region was copied.
      pop().region(r, 2) = 10 * r;
    }
  }
  // Adds the switch for partner links to whatever a test asks for, because link_couple stops
  // without them.
  static std::vector<Switch> with_links(std::vector<Switch> extra) {
    extra.push_back({&JobOptions::ModelOptions, 18});
    return extra;
  }
};

TEST(LinkCouple, ReferenceAdultRegionHumanCapitalAndWealthBounds) {
  const struct {
    double h1, h2, w1, w2;
    int reference;
    double humcap, wealth;
  } cases[] = {
      {2, 2, 10, 20, 1, 2, 30},   // equal: the first argument is the reference adult
      {1, 3, 60, 70, 2, 2, 100},  // above the upper bound: cut
      {0, 3, -8, -7, 2, 3, -10},  // below the lower bound: raised; one with none
      {0, -1, 0, 0, 1, -1, 0},    // neither positive: the second's
      {4, 0, 0, 0, 1, 4, 0},      // only the first positive
  };
  for (const auto& c : cases) {
    // A fresh store per case, since linking overwrites the values it reads.
    LinkFixture f;
    PopulationStore& p = f.pop();
    p.humcap(1, 2) = c.h1;
    p.humcap(2, 2) = c.h2;
    p.w(1, 2) = c.w1;
    p.w(2, 2) = c.w2;
    p.w2(1, 2) = 1;
    p.w2(2, 2) = 2;
    link_couple(f.job(), 1, 2, 2);
    EXPECT_EQ(p.spouse_link(1, 2), 2);
    EXPECT_EQ(p.spouse_link(2, 2), 1);
    EXPECT_EQ(p.ben_unit(1, 2), c.reference);
    EXPECT_EQ(p.ben_unit(2, 2), c.reference);
    EXPECT_EQ(p.region(1, 2), 10 * c.reference);
    EXPECT_EQ(p.region(2, 2), 10 * c.reference);
    EXPECT_EQ(p.humcap(1, 2), c.humcap);
    EXPECT_EQ(p.humcap(2, 2), c.humcap);
    EXPECT_EQ(p.w(1, 2), c.wealth);
    EXPECT_EQ(p.w(2, 2), c.wealth);
    // 1 + 2, the plain sum without a bound.
    EXPECT_EQ(p.w2(1, 2), 3);
  }
}

TEST(LinkCouple, PensionPotsAndTheCp2Offset) {
  LinkFixture f({{&JobOptions::ModelOptions, 11}, {&JobOptions::PensionOptions, 23}});
  PopulationStore& p = f.pop();
  f.job().settings.pension_state_mode = 3;
  f.job().pension_revaluation_factors.resize(61, 7);
  // The same factor everywhere, so the expected cap does not depend on the pension-age rule that
  // is derived.
  f.job().pension_revaluation_factors.fill(20.0);
  p.OPpen(1, 2) = 20;
  p.OPpen(2, 2) = 25;
  p.OPpenb(1, 2) = 1;
  p.OPpenb(2, 2) = 2;
  p.cp2(1, 2) = 2;
  p.cp2(2, 2) = 1;
  link_couple(f.job(), 1, 2, 2);
  // The value item is summed into row a only: 1 + 2.
  EXPECT_EQ(p.OPpenb(1, 2), 3);
  EXPECT_EQ(p.OPpenb(2, 2), 2);  // row b keeps its own item
  EXPECT_EQ(p.cp2(1, 2), 3);     // mode 3: not capped by the grid
  EXPECT_EQ(p.cp2(2, 2), 1);
  EXPECT_EQ(p.OPpen(1, 2), 0.0);  // 50 - 3 x 20 < 0: never negative
  EXPECT_EQ(p.OPpen(2, 2), 0.0);

  LinkFixture g({{&JobOptions::ModelOptions, 11}, {&JobOptions::PensionOptions, 23}});
  g.job().settings.pension_state_mode = 1;
  g.pop().OPpen(1, 2) = 30;
  g.pop().OPpen(2, 2) = 30;
  g.pop().cp2(1, 2) = 4;
  g.pop().cp2(2, 2) = 4;
  link_couple(g.job(), 1, 2, 2);
  // Mode 1 subtracts nothing for cp2: 30 + 30 = 60 is cut to the bound of 50.
  EXPECT_EQ(g.pop().OPpen(1, 2), 50);
  // 4 + 4 = 8 is cut to 5, and in this mode both rows receive it.
  EXPECT_EQ(g.pop().cp2(1, 2), 5);
  EXPECT_EQ(g.pop().cp2(2, 2), 5);
}

TEST(HarmoniseCouples, PastReceiptAndRetirementDecideTheReferenceAdult) {
  const struct {
    double age_i, prec_i, ret_i, age_J, prec_J, ret_J;
    int reference;
    double prec_i_after, ret_i_after, prec_J_after, ret_J_after;
  } cases[] = {
      // i not past, aged below the earliest pension age; J past: J leads.
      {58, 999, 0, 66, 65, 1, 2, 999, 0, 65, 1},
      // i not past, above both ages: its receipt age and status follow J.
      {63, 999, 0, 66, 65, 1, 2, 62, 1, 65, 1},
      // i past, J not: J's receipt age and status follow i; i stays.
      {66, 65, 1, 63, 999, 0, 1, 65, 1, 62, 1},
      // Both not past, only J retired: J leads and i retires (above 60).
      {61, 999, 0, 62, 999, 1, 2, 999, 1, 999, 1},
      // Both not past, only i retired: J retires when above 60.
      {61, 999, 1, 59, 999, 0, 1, 999, 1, 999, 0},
      // Alike: nothing changes.
      {61, 999, 1, 62, 999, 1, 1, 999, 1, 999, 1},
  };
  for (const auto& c : cases) {
    FamilyStoreFixture f(2, 3, 2, 0, {{&JobOptions::ModelOptions, 18}});
    PopulationStore& p = f.pop();
    f.job().settings.earliest_pension_age = 60;
    // Both sources of the retirement age are 60, so the limit is the same whichever way
    // EmploymentOptions 12 stands.
    f.options().EmploymentOptions(9) = 60;
    const double age[] = {c.age_i, c.age_J}, prec[] = {c.prec_i, c.prec_J},
                 ret[] = {c.ret_i, c.ret_J};
    for (int r = 1; r <= 2; ++r) {
      p.na(r, 2) = 2;
      // Both rows carry identifier 1, so row 1 starts as the reference adult and a 2 afterwards
      // means the lead has passed.
      p.ben_unit(r, 2) = 1;
      p.age(r, 2) = age[r - 1];
      p.prec(r, 1) = prec[r - 1];
      p.ret(r, 2) = ret[r - 1];
      // Links row 1 to 2 and row 2 to 1.
      p.spouse_link(r, 2) = 3 - r;
    }
    harmonise_couple_attributes(f.job());
    EXPECT_EQ(p.ben_unit(1, 2), c.reference) << c.age_i;
    EXPECT_EQ(p.ben_unit(2, 2), c.reference) << c.age_i;
    EXPECT_EQ(p.prec(1, 1), c.prec_i_after) << c.age_i;
    EXPECT_EQ(p.ret(1, 2), c.ret_i_after) << c.age_i;
    EXPECT_EQ(p.prec(2, 1), c.prec_J_after) << c.age_i;
    EXPECT_EQ(p.ret(2, 2), c.ret_J_after) << c.age_i;
  }
  // A lone row marked as a couple, with its link left unset, must stop the run rather than be
  // skipped.
  FamilyStoreFixture f(1, 3, 2, 0, {{&JobOptions::ModelOptions, 18}});
  f.pop().na(1, 2) = 2;
  f.pop().ben_unit(1, 2) = 1;
  EXPECT_EQ(
      fatal_lines([&] { harmonise_couple_attributes(f.job()); }),
      (std::vector<std::string>{"spouse not pre-allocated 7 - please contact TOVEK for support"}));
}

}  // namespace
