// The household and health stages of a cell's out-turns, run through DISC_EXP
// on cells built by hand: one wealth axis of two points, then the discrete
// next-age axes of the features a case switches on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/nint.h"
#include "decisions/expectations/disc_exp.h"
#include "decisions/expectations/outcome_channels.h"
#include "decisions/expectations/stage_inputs.h"
#include "testing/fatal_lines.h"
#include "testing/test_job.h"

namespace {

// The age of the cells built here. The next age is 31, and birth and transition ages below are set
// relative to it.
constexpr int kAge = 30;

// The cases fill this struct by position, so reordering or inserting a field silently changes
// their meaning. {2, 1, true, true} is two child groups with group 1 born, two relationship
// out-turns and a couple; omitted fields keep their defaults.
struct Features {
  int child_groups = 0;       // NK, children modelled when above 0
  int newborn = 0;            // group born at the next age
  bool relationship = false;  // two relationship out-turns
  bool couple = false;
  int health_states = 0;  // h; 0 = no health channel
  bool carer = false;
  bool disability = false;
  bool education = false;
  bool student = false;  // student stage and a first transition at the next age
  bool dlastate = false;
};

// A complete set of DISC_EXP inputs for one cell. Call set_health first if particular pairs are
// wanted, then build, then make any adjustments, then run. The settings and derived tables hold
// pointers to members of the same object, so a copied cell would still point into the original.
struct StageCell : TestJob {
  ExpectationSettings settings;
  ExpectationDerivedTables derived;
  // Entry 0 is the wealth axis, followed by the discrete axes of the next age in state order. The
  // dim_next values are 1-based positions in this list.
  std::vector<GridAxisRecord> axes;
  ValueFunctionLink link;
  AgeExpectations ax;
  Array4<double> fertility_single, fertility_couple, health_states_table;
  Array5<double> health_transitions;
  Array3<double> health_wages;
  Array2<double> pairs, rate_all, rate_zero, rate_half;
  // The number of out-turn rows before any are pruned. It sizes the tables in allocate, so a test
  // that changes a channel's outcome count must correct it too.
  int expected_count = 1;

  StageCell() {
    JobOptions& o = options();
    o.ModelOptions(5) = 60, o.ModelOptions(6) = 20, o.ModelOptions(7) = 90;
    ax.period.age = kAge, ax.period.period = 1, ax.period.year = 2005;
    ax.period.cohort_state_pension_age = 66;
    // Two wealth points make the stride of the first discrete axis 2.
    axes.push_back(make_grid_axis(0.0, 10.0, 2));  // wealth
    rate_all.resize(1, 1), rate_zero.resize(1, 1), rate_half.resize(1, 1);
    rate_all(1, 1) = 0.2, rate_half(1, 1) = 0.1;
    // All these rates share one table, so the chance of a relationship change is 0.2 whatever the
    // education, health or children of the cell.
    for (auto* t :
         {&derived.single_to_couple_rate_all, &derived.single_to_couple_rate_nongraduate,
          &derived.single_to_couple_rate_graduate, &derived.single_to_couple_rate_healthy,
          &derived.single_to_couple_rate_unhealthy, &derived.single_to_couple_rate_with_children,
          &derived.single_to_couple_rate_without_children, &derived.couple_to_single_rate_all,
          &derived.couple_to_single_rate_nongraduate, &derived.couple_to_single_rate_graduate,
          &derived.couple_to_single_rate_healthy, &derived.couple_to_single_rate_unhealthy,
          &derived.couple_to_single_rate_with_children,
          &derived.couple_to_single_rate_without_children})
      *t = &rate_all;
    derived.couple_end_rate = &rate_half;
  }

  // The points lie one apart, so add_axis(0.0, 2) covers the values 0 and 1. The result is the
  // 1-based position of the new axis: the first call returns 2, because wealth holds position 1.
  int add_axis(double lower, int count) {
    axes.push_back(make_grid_axis(lower, lower + count - 1, count));
    return static_cast<int>(axes.size());
  }

  // Health with all pairs of h states permitted in both columns, unless
  // `permitted` lists the rows.
  void set_health(int h, std::vector<int> permitted = {}) {
    // Both columns get the same permitted rows, so a test that needs them to differ must edit
    // pairs afterwards.
    JobOptions& o = options();
    settings.health_state_count = h;
    o.HealthOptions(1) = h, o.HealthOptions(3) = 1, o.HealthOptions(7) = 80;
    o.HealthOptions(12) = 2;
    for (int x = 1; x <= 9; ++x) o.HealthOptions(60 + x) = 1.0;
    pairs.resize(h * h, 2);
    if (permitted.empty())
      for (int r = 1; r <= h * h; ++r) permitted.push_back(r);
    for (int r : permitted) pairs(r, 1) = pairs(r, 2) = 1.0;
    settings.health_pair_table = &pairs;
    // The year ranges must contain the cell's year, 2005, and have different first and last years,
    // or the health stage refuses them.
    settings.health_transition_first_year = 2000, settings.health_transition_last_year = 2010;
    settings.health_profile_first_year = 2000, settings.health_profile_last_year = 2010;
    health_transitions.resize(1, h, h, 2, 3);
    health_states_table.resize(1, h, 3, 3);
    // These are weights and not a distribution: with three states one row adds up to 0.7 + 0.3 +
    // 0.3 = 1.3. The probability sums of 1 checked below therefore depend on the health stage
    // normalising them.
    for (int x = 1; x <= h; ++x) {
      for (int now = 1; now <= h; ++now)
        for (int col = 1; col <= 2; ++col)
          for (int e = 1; e <= 3; ++e) health_transitions(1, x, now, col, e) = x == now ? 0.7 : 0.3;
      for (int e = 1; e <= 3; ++e) health_states_table(1, x, e, 2) = 1.0 / x;
    }
    health_wages.resize(80, h, 2);
    health_wages.fill(0.9);
    derived.health_transition_table = &health_transitions;
    derived.health_state_table = &health_states_table;
    derived.health_wage_profile = &health_wages;
  }

  // Channels, axes and cell values of the features, in next-age order.
  void build(const Features& ft) {
    // Axes are appended in the order disability, carer, disability allowance, health, student,
    // education, adults, child groups. That order must stay as it is, since the positions in
    // dim_next and the strides of the destinations both follow from it.
    JobOptions& o = options();
    OutcomeChannels& ch = ax.channels;
    const int nk = ft.child_groups;
    settings.child_group_count = nk;
    ax.tables.child_group_children.resize(nk);
    ax.tables.child_group_disability.resize(nk);
    if (ft.disability) {
      o.HealthOptions(6) = 1, o.HealthOptions(29) = 0.1;
      ch.child_disability.active_next = nk;
      // The position is taken before the loop because this channel adds one axis per group and
      // refers to the first of them.
      ch.child_disability.dim_next = static_cast<int>(axes.size()) + 1;
      for (int g = 1; g <= nk; ++g) add_axis(0.0, 2);
      // Group 2 starts out disabled and the others do not, so mixing up the groups changes the
      // result.
      for (int g = 1; g <= nk; ++g) ax.tables.child_group_disability(g) = g == 2 ? 1.0 : 0.0;
      // Existing groups add no disability out-turns; the split into two happens for a newborn
      // group alone.
      if (ft.newborn > 0) expected_count *= 2;
    }
    if (ft.carer) {
      o.HealthOptions(5) = 1, o.HealthOptions(25) = 2, o.HealthOptions(28) = 2;
      o.HealthOptions(46) = 0.01, o.HealthOptions(58) = -1.0, o.HealthOptions(52) = 0.3;
      o.HealthOptions(50) = 0.2;
      ch.carer.active_next = 1, ch.carer.dim_next = add_axis(0.0, 2), ch.carer.cell_value = 1;
      expected_count *= 2;
    }
    if (ft.dlastate) {
      o.HealthOptions(4) = 1, o.HealthOptions(44) = 2;
      ch.dlastate.active_next = 1, ch.dlastate.dim_next = add_axis(0.0, 2);
    }
    if (ft.health_states > 0) {
      // A table set earlier through set_health is kept. Calling it again here would put back every
      // pair and lose the chosen list.
      if (settings.health_pair_table == nullptr) set_health(ft.health_states);
      o.ModelOptions(45) = 1;
      const int permitted = permitted_health_pair_count(pairs, 1);
      ch.health.active_now = ch.health.active_next = 1;
      ch.health.outcome_count = permitted;
      // The axis runs over the ordinals of the permitted pairs, not over table rows: with rows 1,
      // 2 and 9 permitted it has the points 1, 2 and 3.
      ch.health.dim_next = add_axis(1.0, permitted);
      ch.health.cell_value = 1;
      expected_count *= permitted;
    }
    if (ft.student) {
      // The first transition falls at the next age, 31, and the second at 33, which agrees with
      // the transition code 1 set below.
      o.EducationOptions(6) = 1, o.EducationOptions(104) = kAge + 1,
      o.EducationOptions(105) = kAge + 3;
      o.EducationOptions(106) = 0.25;
      ch.student.active_next = 1, ch.student.dim_next = add_axis(0.0, 2), ch.student.cell_value = 1;
      ch.student_transition_code = 1;
    }
    if (ft.education) {
      o.ModelOptions(62) = 1, o.EducationOptions(1) = 2, o.EducationOptions(2) = 1;
      ch.education.active_next = 1, ch.education.dim_next = add_axis(1.0, 2);
      ch.education.cell_value = 1;
      // Education splits only through the student transition; without students the cell keeps its
      // education and adds one out-turn.
      ch.education.outcome_count = ft.student ? 2 : 1;
      expected_count *= ch.education.outcome_count;
    }
    o.ModelOptions(18) = 1;
    o.DemographicOptions(5) = 0.5, o.DemographicOptions(6) = 18;
    ch.family.active_next = nk > 0 ? nk + 1 : 1;
    // The adults axis, with values 1 and 2, is always present, and the child axes must follow
    // directly after it.
    ch.family.dim_next = add_axis(1.0, 2);
    ch.relationship_outcome_count = ft.relationship ? 2 : 1;
    expected_count *= ch.relationship_outcome_count;
    ax.cell.cell_adults = ft.couple ? 2.0 : 1.0;
    if (nk > 0) {
      o.ModelOptions(19) = 1;
      fertility_single.resize(nk, 1, 5, 4);
      fertility_couple.resize(nk, 1, 5, 4);
      for (int g = 1; g <= nk; ++g) {
        o.DemographicOptions(2 * g + 6) = 2;  // at most two births
        // The newborn group is born at 31. The others were born at 20, 14 and 8 for groups 1, 2
        // and 3, so at age 30 their children are 10, 16 and 22. Group 3 is thus already past the
        // age of 18 set above, which gives the case where children leave.
        o.DemographicOptions(2 * g + 7) =
            g == ft.newborn ? kAge + 1 : kAge - 4 - 6 * g;  // birth age
        add_axis(0.0, 3);
        // Column b stands for b - 1 births and has weight b, so the weights 1, 2 and 3 become 1/6,
        // 2/6 and 3/6 once normalised.
        for (int state = 1; state <= 5; ++state)
          for (int b = 1; b <= 3; ++b)
            fertility_single(g, 1, state, b) = fertility_couple(g, 1, state, b) = b;
        // Group 1 holds one child and later groups two; the newborn group is not given any.
        if (g != ft.newborn) ax.tables.child_group_children(g) = std::min(g, 2);
      }
      ch.newborn_child_group = ft.newborn;
      // No birth, one birth or two births.
      if (ft.newborn > 0) expected_count *= 3;
      derived.fertility_single = &fertility_single;
      derived.fertility_couple = &fertility_couple;
      for (int g = 1; g <= nk; ++g) ax.cell.cell_children += ax.tables.child_group_children(g);
    }
    // The wealth axis is not a discrete dimension, hence the one taken off.
    ch.next_discrete_dimension_count = static_cast<int>(axes.size()) - 1;
  }

  // Must run after the last change to the axes or to expected_count, because both fix the table
  // sizes.
  void allocate() {
    const int x = expected_count;
    const auto columns = static_cast<std::int64_t>(axes.size());
    ax.tables.outcome_probability.resize(x, 1, 1);
    ax.tables.outcome_next_state.resize(x, columns);
    ax.tables.outcome_value_a.resize(x);
    ax.tables.outcome_value_a.fill(-1.0);
    ax.tables.outcome_wage_factor.resize(x);
    double points = 1.0;
    for (const GridAxisRecord& a : axes) points *= a.count;
    // One row per point of the next-age grid: two wealth points, two adult states and three child
    // counts make 12. Each row holds its own number as its value.
    link.values.resize(nint64(points), 1);
    for (std::int64_t r = 1; r <= link.point_count(); ++r)
      link.values(r, 1) = static_cast<double>(r);
  }

  // Allocation happens here and not in build, so tests can still change axes, channels and counts
  // between the two calls.
  void run() {
    allocate();
    ax.next_values.release();
    const DiscExpInputs in{job, settings, derived, axes, link, 2};
    int point_work = 0, node_work = 0;
    DISC_EXP(in, ax, 0.0, point_work, node_work);
  }

  // 1 + the sum over the discrete axes of (ordinal - 1) x stride.
  std::int64_t implied_destination(int row) const {
    // Worked example with axes wealth (2 points), adults (from 1, 2 points) and one child group
    // (from 0, 3 points): two adults with one child give 1 + 1 x 2 + 1 x 4 = 7.
    std::int64_t stride = 1, dest = 1;
    for (std::size_t d = 0; d < axes.size(); ++d) {
      // Wealth contributes its stride but no offset, so the result is the first wealth point of
      // the destination cell.
      if (d > 0)
        dest += nint64(ax.tables.outcome_next_state(row, static_cast<int>(d) + 1) - axes[d].lower) *
                stride;
      stride *= nint64(axes[d].count);
    }
    return dest;
  }

  // Pruned out-turns are not in this sum, so a total of 1 also shows that pruning lost no
  // probability.
  double weight_sum() const {
    double sum = 0.0;
    for (int i = 1; i <= ax.outturns.kept_outcome_count; ++i)
      sum += ax.tables.outcome_probability(i, 1, 1);
    return sum;
  }
};

// Compares the destination that the stages accumulate step by step with one recomputed from the
// finished state rows. A stage that fills its column but takes a wrong step, or uses a stale point
// count, makes the two differ.
TEST(OutturnStages, DestinationsAndSumsHoldOverFeatureCombinations) {
  struct Case {
    const char* name;
    Features f;
  } cases[] = {
      {"two child groups, the lower one born", {2, 1, true, true}},
      {"two child groups, the upper one born", {2, 2, true, false}},
      {"children leave and one group born", {3, 1, true, true}},
      {"health of two states", {0, 0, true, true, 2}},
      {"health of three states with children", {2, 1, true, true, 3}},
      {"carers with health", {2, 2, true, true, 2, true}},
      {"carers without health", {1, 0, true, false, 0, true}},
      {"disabled children, two groups", {2, 2, true, true, 0, false, true}},
      {"disabled children, one group born", {1, 1, true, true, 0, false, true}},
      {"disabled children, one group not born", {1, 0, true, true, 0, false, true}},
      {"education and students", {0, 0, true, false, 0, false, false, true, true}},
      {"education without transition", {0, 0, false, false, 0, false, false, true, false}},
      {"everything", {2, 1, true, true, 2, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageCell cell;
    cell.build(c.f);
    cell.run();
    const int kept = cell.ax.outturns.kept_outcome_count;
    // Without a kept row the loop below would check nothing and pass.
    ASSERT_GT(kept, 0);
    for (int i = 1; i <= kept; ++i)
      EXPECT_EQ(cell.ax.work.destination_cell(i), cell.implied_destination(i)) << "out-turn " << i;
    EXPECT_NEAR(cell.weight_sum(), 1.0, 1e-12);
  }
}

TEST(OutturnStages, FertilityIsNormalisedOverTheBirths) {
  StageCell cell;
  cell.build({1, 1});  // one group born, up to two births, probabilities 1, 2, 3
  cell.run();
  ASSERT_EQ(cell.ax.outturns.kept_outcome_count, 3);
  for (int b = 0; b <= 2; ++b) {
    EXPECT_NEAR(cell.ax.tables.outcome_probability(b + 1, 1, 1), (b + 1) / 6.0, 1e-15);
    // Column 3 is the child group: wealth is 1 and adults is 2.
    EXPECT_EQ(cell.ax.tables.outcome_next_state(b + 1, 3), b);
  }
}

TEST(OutturnStages, ASplitCoupleLosesChildrenGroupOneFirst) {
  StageCell cell;
  cell.build({2, 0, true, true});  // group 1 holds 1 child, group 2 holds 2; share 0.5
  cell.run();
  // Rows 1 (single) and 2 (couple): K = NINT(3 x 0.5) = 2 leaves group 1
  // empty and takes one of group 2's.
  const ExpectationTables& t = cell.ax.tables;
  // Two rows remain, one for each relationship out-turn, since no group is born.
  ASSERT_EQ(cell.ax.outturns.kept_outcome_count, 2);
  // Columns 2, 3 and 4 are the adults, group 1 and group 2. Of three children two leave: the one
  // in group 1 goes first, then one of the two in group 2.
  EXPECT_EQ(t.outcome_next_state(1, 2), 1.0);
  EXPECT_EQ(t.outcome_next_state(1, 3), 0.0);
  EXPECT_EQ(t.outcome_next_state(1, 4), 1.0);
  EXPECT_EQ(t.outcome_next_state(2, 3), 1.0);
  EXPECT_EQ(t.outcome_next_state(2, 4), 2.0);
  // The couple ends with rate 0.1 or, failing that (0.9), splits with rate 0.2: 0.18 + 0.1 = 0.28.
  EXPECT_NEAR(t.outcome_probability(1, 1, 1), 0.2 * 0.9 + 0.1, 1e-15);
}

TEST(OutturnStages, ANewbornCoupleBecomingSingleTakesTheNearestPermittedPair) {
  // h = 3, threshold state 2, the couple in (3, 3). Single out-turns move to
  // the permitted pair nearest to (3, 1): (2, 1) when permitted, else (1, 1)
  // (ten-fold distance across the threshold, lower row on a tie).
  struct Case {
    std::vector<int> permitted;
    // The expected value is an ordinal among the permitted rows. With three states row 2 is the
    // pair (2, 1) and row 9 is (3, 3), so (2, 1) is the second of {1, 2, 9}, while (1, 1) is the
    // first of {1, 9}.
    double single_ordinal;
  } cases[] = {{{1, 2, 9}, 2.0}, {{1, 9}, 1.0}};
  for (const Case& c : cases) {
    StageCell cell;
    // This has to come before build, which otherwise permits all nine pairs.
    cell.set_health(3, c.permitted);
    cell.options().HealthOptions(43) = 1;
    cell.build({1, 1, true, true, 3});
    // With HealthOptions(43) on and a group born, health has two out-turns in place of one per
    // permitted pair, as settle_health would set it.
    cell.ax.channels.health.outcome_count = 2;
    // Takes the pair factor out of the product and puts the two in: 2 x 3 x 3 = 18 rows become 18
    // / 3 x 2 = 12.
    cell.expected_count = cell.expected_count / static_cast<int>(c.permitted.size()) * 2;
    cell.ax.cell.cell_health_pair = {3, 3};
    cell.run();
    const ExpectationTables& t = cell.ax.tables;
    const int health_column = cell.ax.channels.health.dim_next;
    for (int i = 1; i <= cell.ax.outturns.kept_outcome_count; ++i) {
      // The adults column holds 1 or 2, so 1.5 separates single from couple.
      const bool single = t.outcome_next_state(i, cell.ax.channels.family.dim_next) < 1.5;
      // A couple that stays together keeps (3, 3), which is row 9 and so the last permitted
      // ordinal in both cases.
      EXPECT_EQ(t.outcome_next_state(i, health_column),
                single ? c.single_ordinal : static_cast<double>(c.permitted.size()));
      EXPECT_EQ(cell.ax.work.destination_cell(i), cell.implied_destination(i));
    }
    EXPECT_NEAR(cell.weight_sum(), 1.0, 1e-12);
  }
}

TEST(OutturnStages, ANewbornCaseAtTheHealthColumnAgeCountsPairsOfTheNextAge) {
  // At A = T the next age's health axis is column 2 (pairs (1, 1) and (2, 2)),
  // not column 1 (all four pairs): every ordinal is one of its two points.
  StageCell cell;
  cell.set_health(2);
  // With two states rows 2 and 3 are the mixed pairs. Clearing them in column 2 leaves two pairs
  // there and four in column 1.
  cell.pairs(2, 2) = cell.pairs(3, 2) = 0.0;
  cell.options().HealthOptions(7) = kAge;
  cell.options().HealthOptions(43) = 1;
  cell.build({1, 1, true, true, 2});
  // build sized the health axis from column 1 with four points. It needs the two points of column
  // 2, because the strides of all later axes depend on it.
  cell.axes[static_cast<std::size_t>(cell.ax.channels.health.dim_next - 1)] =
      make_grid_axis(1, 2, 2);
  cell.ax.channels.health.outcome_count = 2;
  // Replaces the factor 4 that build took from column 1 by the two newborn out-turns.
  cell.expected_count = cell.expected_count / 4 * 2;
  cell.ax.cell.cell_health_pair = {2, 2};
  cell.run();
  const ExpectationTables& t = cell.ax.tables;
  for (int i = 1; i <= cell.ax.outturns.kept_outcome_count; ++i) {
    const bool single = t.outcome_next_state(i, cell.ax.channels.family.dim_next) < 1.5;
    // The couple stays in (2, 2), which is ordinal 2 in column 2 but would be ordinal 4 in column
    // 1, so a count over the wrong column fails here.
    EXPECT_EQ(t.outcome_next_state(i, cell.ax.channels.health.dim_next), single ? 1.0 : 2.0);
    EXPECT_EQ(cell.ax.work.destination_cell(i), cell.implied_destination(i));
  }
}

TEST(OutturnStages, EducationStudentAndDisabilityAllowanceFollowTheirRules) {
  // One relationship out-turn (single), so every kept row carries the rule.
  struct Case {
    const char* name;
    // At 0 or 1 one of the two education out-turns has no probability and is pruned, leaving one
    // row. At 0.25 both remain.
    double stays_on;  // EducationOptions 106
    int student;      // the cell's student value; the transition code is 1
    int kept;
    double education, next_student;
  } cases[] = {
      {"a finishing student always graduates", 0.0, 1, 1, 2.0, 0.0},
      {"a finishing student never graduates", 1.0, 1, 1, 1.0, 0.0},
      {"a finishing student graduates by chance", 0.25, 1, 2, 0.0, 0.0},
      {"a non-student keeps the education", 0.25, 0, 1, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageCell cell;
    cell.build({0, 0, false, false, 0, false, false, true, true});
    cell.options().EducationOptions(106) = c.stays_on;
    // build sets the student value to 1, so the non-student case must override it afterwards.
    cell.ax.channels.student.cell_value = c.student;
    cell.run();
    ASSERT_EQ(cell.ax.outturns.kept_outcome_count, c.kept);
    const ExpectationTables& t = cell.ax.tables;
    const int education = cell.ax.channels.education.dim_next;
    // With two kept rows the education differs between them, so the expected value in the table is
    // just a placeholder and is not compared.
    if (c.kept == 1) {
      EXPECT_EQ(t.outcome_next_state(1, education), c.education);
    }
    for (int i = 1; i <= c.kept; ++i) {
      EXPECT_EQ(t.outcome_next_state(i, cell.ax.channels.student.dim_next), c.next_student);
      EXPECT_EQ(cell.ax.work.destination_cell(i), cell.implied_destination(i));
    }
    EXPECT_NEAR(cell.weight_sum(), 1.0, 1e-15);
  }

  // Entry depends on adult 1's health reaching the bound of 2 that build puts in
  // HealthOptions(44), and on age. Leaving depends on health alone.
  struct DlaCase {
    int adult_1_health, in_state, pension_age;
    double next;
  } dla_cases[] = {
      {2, 0, 66, 1.0},    // enters before the state pension age
      {2, 0, kAge, 0.0},  // not at or after it
      {2, 1, kAge, 1.0},  // but keeps it
      {1, 1, 66, 0.0},    // health below the bound
  };
  for (const DlaCase& c : dla_cases) {
    StageCell cell;
    cell.build({0, 0, false, false, 0, false, false, false, false, true});
    cell.ax.cell.cell_health_pair = {c.adult_1_health, 1};
    cell.ax.channels.dlastate.cell_value = c.in_state;
    cell.ax.period.cohort_state_pension_age = c.pension_age;
    cell.run();
    // The channel has a single out-turn, so the rule shows in row 1 and no probability is
    // involved.
    EXPECT_EQ(cell.ax.tables.outcome_next_state(1, cell.ax.channels.dlastate.dim_next), c.next);
    EXPECT_EQ(cell.ax.work.destination_cell(1), cell.implied_destination(1));
  }
}

TEST(OutturnStages, CarerProbabilityIsAStableLogistic) {
  TestJob t;
  t.options().HealthOptions(25) = 3;
  CarerRow row;
  row.next_age = 50;
  const CarerShares even = carer_probability(row, t.options());
  // An exact half is the logistic of 0: none of the coefficients has been set for this job.
  EXPECT_EQ(even.carer, 0.5);
  EXPECT_EQ(even.not_carer, 0.5);
  // State 4 lies above the bound of 3 in HealthOptions(25), so the probability is exactly 0 and
  // not merely small.
  row.health_1 = 4;  // a single adult too ill to care
  EXPECT_EQ(carer_probability(row, t.options()).carer, 0.0);
  EXPECT_EQ(carer_probability(row, t.options()).not_carer, 1.0);
  // exp(1000) overflows a double and exp(-745) is at the very bottom of its range, so a plain
  // exp(z) / (1 + exp(z)) would give NaN at the upper end. Both shares must stay finite and add up
  // to 1.
  for (double z : {-1000.0, -745.0, 0.0, 30.0, 1000.0}) {
    const CarerShares s = logistic_shares(z);
    EXPECT_TRUE(std::isfinite(s.carer) && std::isfinite(s.not_carer)) << z;
    EXPECT_NEAR(s.carer + s.not_carer, 1.0, 1e-15) << z;
  }
  EXPECT_EQ(logistic_shares(-1000.0).not_carer, 1.0);
  EXPECT_EQ(logistic_shares(1000.0).carer, 1.0);
}

TEST(OutturnStages, CarersAtEmaxBandTheCellsChildrenWhenTheirDimensionsEnd) {
  // Children modelled, but at Emax the child dimensions end: the out-turn has
  // no child columns, and the cell's two children are banded by age.
  StageCell cell;
  cell.build({0, 0, false, false, 0, true});
  // Children are switched on only after build, so no child axes exist although the cell has
  // children. That is the state of affairs at the last working age.
  cell.options().ModelOptions(19) = 1;
  cell.settings.child_group_count = 2;
  cell.ax.tables.child_group_children.resize(2);
  cell.ax.tables.child_group_disability.resize(2);
  cell.ax.cell.cell_children = 2.0;
  cell.run();
  CarerRow row;
  row.next_age = kAge + 1;
  // The two children are spread evenly over the 18 ages from 0 to 17: the bands hold 5, 6 and 7 of
  // those ages and so get 0.56, 0.67 and 0.78 children.
  row.children_0_4 = 2.0 * 5.0 / 18.0, row.children_5_10 = 2.0 * 6.0 / 18.0;
  row.children_11_17 = 2.0 * 7.0 / 18.0;
  // Matches the carer value of 1 that build gives the cell.
  row.carer_now = 1.0;
  const CarerShares p = carer_probability(row, cell.options());
  ASSERT_EQ(cell.ax.outturns.kept_outcome_count, 2);
  // Row 1 is the out-turn without caring and row 2 the one with it.
  EXPECT_NEAR(cell.ax.tables.outcome_probability(1, 1, 1), p.not_carer, 1e-15);
  EXPECT_NEAR(cell.ax.tables.outcome_probability(2, 1, 1), p.carer, 1e-15);
}

TEST(OutturnStages, ANewbornGroupIsDisabledWithTheChanceOfEachBirth) {
  TestJob t;
  t.options().HealthOptions(29) = 0.1;
  // The chance grows with the number of births: 0.1 for each of two births gives 0.2.
  EXPECT_NEAR(newborn_disability_probability(2.0, t.options()), 0.2, 1e-15);
  EXPECT_EQ(newborn_disability_probability(0.0, t.options()), 0.0);

  StageCell cell;  // one group, born at the next age: the split happens
  cell.build({1, 1, false, false, 0, false, true});
  cell.run();
  const ExpectationTables& tab = cell.ax.tables;
  // Three birth counts times two disability outcomes give six rows. With no birth the chance of
  // disability is 0, so that disabled row has no weight and five rows are kept.
  ASSERT_EQ(cell.ax.outturns.kept_outcome_count, 5);  // no birth and not disabled is pruned
  for (int i = 1; i <= 5; ++i) {
    // Column 2 is the disability of the group and column 4 its children; the adults stand between
    // them.
    const double births = tab.outcome_next_state(i, 4), disabled = tab.outcome_next_state(i, 2);
    const double p = 0.1 * births;
    // The birth probability times the disability split: two births give 3/6, of which 0.2 is
    // disabled, so those rows hold 0.1 and 0.4.
    EXPECT_NEAR(tab.outcome_probability(i, 1, 1), (births + 1) / 6.0 * (disabled > 0.5 ? p : 1 - p),
                1e-15);
  }
}

// Each block builds its own valid cell and then breaks one condition, so the message checked can
// be traced to that one change.
TEST(OutturnStages, EachRefusalFiresOnItsCase) {
  using Lines = std::vector<std::string>;
  {
    StageCell cell;
    cell.build({1, 1});
    // Weights that are all zero have no total to be divided by.
    cell.fertility_single.fill(0.0);
    EXPECT_EQ(fatal_lines([&] { cell.run(); }),
              (Lines{"problem in evaluating fertility probabilities",
                     "check fertility rates and associated code"}));
  }
  {
    StageCell cell;
    cell.build({0, 0, false, false, 2});
    cell.settings.health_transition_last_year = cell.settings.health_transition_first_year;
    const Lines lines = fatal_lines([&] { cell.run(); });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("same first and last year"), std::string::npos);
  }
  {
    StageCell cell;  // a single adult with no permitted pair of one adult
    // Row 4 of two states is the pair (2, 2), so the permitted list holds nothing that a single
    // adult can move to.
    cell.set_health(2, {4});
    cell.build({0, 0, false, false, 2});
    cell.ax.cell.cell_health_pair = {2, 2};
    const Lines lines = fatal_lines([&] { cell.run(); });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("have no positive total"), std::string::npos);
  }
  {
    StageCell cell;
    // Permitting one pair keeps the health axis to a single point while the state count exceeds
    // the limit of nine.
    cell.set_health(10, {1});
    cell.build({0, 0, false, false, 10});
    const Lines lines = fatal_lines([&] { cell.run(); });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("for 9 health states, but the job has 10"), std::string::npos);
  }
  for (bool carer : {false, true}) {
    StageCell cell;
    cell.build({0, 0, false, false, carer ? 0 : 2, carer});
    // Position 0 means that the dimension is absent. The health and carer stages both read the
    // number of adults from that column, so each of them is tried on its own.
    cell.ax.channels.family.dim_next = 0;  // no family dimension at the next age
    const Lines lines = fatal_lines([&] { cell.run(); });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("needs the number of adults"), std::string::npos);
  }
  {
    StageCell cell;
    cell.build({1, 1, false, false, 0, false, true});
    // The value 1 leaves the adults dimension only, while the disability stage still expects the
    // newborn group to have a column.
    cell.ax.channels.family.active_next = 1;  // children not in the next age's state
    const Lines lines = fatal_lines([&] { cell.run(); });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("not state dimensions"), std::string::npos);
  }
  {
    // This refusal comes from settling the channels, so no cell is built. Age 30 is just before
    // the student transition at 31, and education is left switched off.
    TestJob t;
    JobOptions& o = t.options();
    o.ModelOptions(5) = 60, o.ModelOptions(6) = 20, o.ModelOptions(7) = 90;
    o.EducationOptions(6) = 1, o.EducationOptions(104) = kAge + 1,
    o.EducationOptions(105) = kAge + 3;
    ExpectationSettings settings;
    OutcomeChannels channels;
    const Lines lines =
        fatal_lines([&] { settle_outcome_channels(t.job, settings, kAge, channels); });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("education is not a state"), std::string::npos);
  }
}

}  // namespace
