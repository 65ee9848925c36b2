/*
 * Checks the out-turns of DISC_EXP in two ways. Most tests build a small job's own state grid,
 * prepare the expectations of an age, set the state of a cell and run DISC_EXP against a next-age
 * value function whose values reveal the point they were read from. The final test instead uses
 * hand-made axes and tables to force a stop for lack of room. The next-age values have to be
 * released after a cell before the same expectations can take another one.
 */
#include "decisions/expectations/disc_exp.h"

#include <gtest/gtest.h>

#include <functional>

#include "decisions/expectations/age_expectations.h"
#include "decisions/grid/axes_su.h"
#include "decisions/expectations/expectation_test_support.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/grid/grid_test_job.h"

namespace {

// The expectations of every age of a small job on its own state grid, cell by
// cell, with a next-age value function whose value at point r is r (and r +
// 1000 x (member - 1) in the further members).
struct GridRun {
  GridTestJob t;
  ExpectationSettings settings;
  ExpectationDerivedTables derived;
  FlatFamilyRates family_rates;
  StateGrid grid;

  // Options must be set before this call, since the settings and the grid are both derived from
  // them. The node count is fixed at 9 so that the expected work sizes below can be written out.
  void build() {
    settings = expectation_settings_from_job(t.job);
    settings.nodes_per_outcome_working = 9;
    family_rates.wire(derived, t.job.settings.age_count);
    grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
  }

  void prepare(int age_index, AgeExpectations& ax, AgeAxes& axes) {
    prepare_age_expectations(t.job, settings, grid, age_index, ax, axes);
  }

  // Each value names its own row and member: point 7 holds 7 in member 1 and 2007 in member 3.
  // Comparing a copied value with the link therefore proves which point was read, as long as an
  // age has fewer than 1000 points or the member is known.
  ValueFunctionLink value_function(int age_index, int members) const {
    ValueFunctionLink link;
    link.values.resize(grid.points_per_age(age_index), members);
    for (std::int64_t r = 1; r <= link.point_count(); ++r)
      for (int m = 1; m <= members; ++m) link.values(r, m) = r + 1000.0 * (m - 1);
    return link;
  }
};

// The continuous axes come first in an age's list, so the product of their counts is the number of
// consecutive points that one discrete cell takes up. With no continuous axis the result is 1.
std::int64_t continuous_points(const std::vector<GridAxisRecord>& axes, int continuous) {
  std::int64_t p = 1;
  for (int d = 0; d < continuous; ++d) p *= static_cast<std::int64_t>(axes[d].count);
  return p;
}

// A position of 0 marks a dimension the age does not have.
int continuous_count(const StatePositions& positions) {
  int count = 0;
  for (int index = 1; index <= kContinuousDimensionCount; ++index) count += positions[index] > 0;
  return count;
}

// Calls `each_cell` with the coordinates of every discrete cell of the age.
void for_each_cell(const std::vector<GridAxisRecord>& axes, int continuous,
                   const std::function<void(const Vec1<double>&)>& each_cell) {
  // Recursion with one level per discrete axis, the last axis varying fastest. The callback gets
  // the same vector each time, so it must not keep a reference to it. With no discrete axis it is
  // called once with an empty vector, which is still one cell.
  const int discrete = static_cast<int>(axes.size()) - continuous;
  Vec1<double> coords(discrete);
  std::function<void(int)> fill = [&](int k) {
    if (k > discrete) return each_cell(coords);
    const GridAxisRecord& axis = axes[static_cast<std::size_t>(continuous + k - 1)];
    for (int v = 0; v < static_cast<int>(axis.count); ++v) {
      // Discrete states are one apart and start at the axis's lower value, so an adults axis with
      // lower value 1 and 2 points gives 1 and 2.
      coords(k) = axis.lower + v;
      fill(k + 1);
    }
  };
  fill(1);
}

// Every cell of every age below the last: each kept out-turn's destination
// agrees with its next-age values and every present weight column adds up
// to 1 (no decision pairs in these jobs).
void expect_sound_outturns_at_every_age(GridRun& run, int members) {
  // The last age is left out because it has no next age to lead to.
  for (int age_index = 1; age_index < run.grid.age_count(); ++age_index) {
    SCOPED_TRACE(age_index);
    AgeExpectations ax;
    AgeAxes axes;
    run.prepare(age_index, ax, axes);
    const ValueFunctionLink link = run.value_function(age_index + 1, members);
    // The next age may have a different set of continuous dimensions from the current one, so the
    // block size p is taken from the next-age positions and the cell walk further down from the
    // current ones.
    const int next_continuous = continuous_count(ax.layout.position_next);
    const std::int64_t p = continuous_points(axes.next, next_continuous);
    const DiscExpInputs in{run.t.job, run.settings, run.derived, axes.next, link, p};
    const CellStateInputs cell_in{run.t.job, run.settings, run.derived, axes.current};
    const int x = ax.channels.joint_outcome_count;
    int cells = 0;
    for_each_cell(
        axes.current, continuous_count(ax.layout.position_now), [&](const Vec1<double>& coords) {
          ++cells;
          // DISC_EXP takes the cell's state from ax, so the state has to be set for these
          // coordinates first.
          set_grid_point_state(cell_in, coords, static_cast<int>(coords.size()), ax.period,
                               ax.channels, ax.tables, ax.cell);
          int point_work = 0, node_work = 0;
          DISC_EXP(in, ax, 0.0, point_work, node_work);
          const int kept = ax.outturns.kept_outcome_count;
          ASSERT_GE(kept, 1);
          ASSERT_LE(kept, x);
          EXPECT_EQ(ax.tables.outcome_probability.extent(1), x);
          EXPECT_EQ(point_work, kept + 300);
          EXPECT_EQ(node_work, (static_cast<int>(axes.next.size()) + 8) * 9 * kept + 1500);
          for (int i = 1; i <= kept; ++i) {
            // 1 + sum over the discrete next-age axes of (ordinal - 1) x stride.
            std::int64_t expected = 1, stride = p;
            // Recomputes the destination from the stored states alone, independently of the
            // strides the stages used. With p = 100 and an adults axis starting at 1, a single
            // leads to point 1 and a couple to 1 + (2 - 1) x 100 = 101. The loop index counts from
            // 0 but the state columns from 1, hence d + 1.
            for (std::size_t d = next_continuous; d < axes.next.size(); ++d) {
              const double v = ax.tables.outcome_next_state(i, static_cast<int>(d) + 1);
              expected += static_cast<std::int64_t>(v - axes.next[d].lower) * stride;
              stride *= static_cast<std::int64_t>(axes.next[d].count);
            }
            EXPECT_EQ(ax.work.destination_cell(i), expected) << "out-turn " << i;
            // Checked before the link is read below, since the block's last point must exist in
            // the next age.
            ASSERT_LE(expected + p - 1, link.point_count());
            // The last point of the block is compared rather than the first, so a block that is
            // too short or shifted is caught too.
            for (int m = 1; m <= members; ++m)
              EXPECT_EQ(ax.next_values(m, p, i), link.values(expected + p - 1, m));
          }
          const ExpectationTables& t = ax.tables;
          for (int k = 1; k <= t.probability_set_count(); ++k)
            for (int j = 1; j <= t.variant_count(); ++j) {
              // Pruning drops out-turns, so the sum reaches 1 only if the kept weights were
              // renormalised. This is tested for each variant and probability set separately,
              // because each is a distribution of its own.
              double sum = 0.0;
              for (int i = 1; i <= kept; ++i) sum += t.outcome_probability(i, j, k);
              EXPECT_NEAR(sum, 1.0, 1e-12) << "variant " << j << ", set " << k;
            }
          EXPECT_EQ(ax.next_values.columns(), kept);
          EXPECT_EQ(ax.next_values.member_count(), members);
          // Without this the next cell would stop with an allocation error, as
          // CellWithoutMovingStatesKeepsOneOutturn shows.
          ax.next_values.release();
        });
    // Guards against a walk that silently skips cells: the age's points divided by the points of
    // one block give the number of discrete cells.
    EXPECT_EQ(cells, static_cast<int>(run.grid.points_per_age(age_index) /
                                      continuous_points(axes.current,
                                                        continuous_count(ax.layout.position_now))));
  }
}

// An end age of 200 lies beyond any age of the job, so the relationship stays open throughout,
// while 23 is meant to close it part of the way through the ages.
TEST(DiscExp, DestinationsOfEveryKeptOutturnOverOptionCombinations) {
  const struct {
    const char* name;
    double adults, relationship_end_age, cohorts, quasi_hyperbolic;
  } combos[] = {
      {"wealth and wage only", 0, 200, 1, 0},
      {"relationship outcomes", 1, 200, 1, 0},
      {"relationship ends at 23", 1, 23, 1, 0},
      {"three birth cohorts", 0, 200, 3, 0},
      {"relationship and cohorts, three value columns", 1, 200, 3, 1},
  };
  for (const auto& combo : combos) {
    SCOPED_TRACE(combo.name);
    GridRun run;
    JobOptions& o = run.t.options();
    o.ModelOptions(18) = combo.adults;
    o.DemographicOptions(1) = combo.relationship_end_age;
    o.SimulationFrameOptions(12) = combo.cohorts;
    o.SimulationFrameOptions(10) = 1960;
    o.SimulationFrameOptions(11) = 1950;
    // The cohort count is held both as an option and in the settings, and the two have to agree.
    run.t.job.settings.birth_cohort_count = static_cast<int>(combo.cohorts);
    o.ModelOptions(49) = combo.quasi_hyperbolic;
    run.build();
    // Above 0.5 this option asks for further value columns, so the link must carry three members
    // instead of one.
    expect_sound_outturns_at_every_age(run, combo.quasi_hyperbolic > 0.5 ? 3 : 1);
  }
}

// Self-employment and the public sector (the wage offers are not part of a
// cell's coordinates: the hand-made cells of labour_stages_test cover them).
TEST(DiscExp, LabourMarketStatesOnTheJobsOwnGrid) {
  const struct {
    const char* name;
    double logit, contribution_rates;
  } combos[] = {
      {"logit transitions", 1, 0},
      {"logit with contribution rates", 1, 3},
      {"rate tables with contribution rates", 0, 2},
  };
  for (const auto& combo : combos) {
    SCOPED_TRACE(combo.name);
    GridRun run;
    JobOptions& o = run.t.options();
    o.ModelOptions(18) = 1;
    o.DemographicOptions(1) = 200;
    o.SelfEmploymentOptions(1) = 1;
    o.EmploymentOptions(7) = 1;
    o.TransitionOptions(1) = combo.logit, o.TransitionOptions(2) = 1;
    o.TransitionOptions(12) = 0.01, o.TransitionOptions(36 + 30) = -1.0;  // age slope, constant
    if (combo.contribution_rates > 0) {
      o.PensionOptions(14) = 1, o.PensionOptions(51) = combo.contribution_rates;
      o.PolicyParameters(59) = 1;
      o.PensionOptions(83) = 0.3, o.PensionOptions(84) = 0.6, o.PensionOptions(85) = 1.0;
      const int rates = static_cast<int>(combo.contribution_rates);
      // Equal shares that add up to 1 for any number of rates: three rates get a third each, two
      // get a half.
      for (int j = 1; j <= rates; ++j)
        o.PensionOptions(64 + j) = o.PensionOptions(70 + j) = o.PensionOptions(76 + j) =
            1.0 / rates;
    }
    const int ages = run.t.job.settings.age_count + 1;
    // The derived inputs keep only the addresses of these local tables, so they have to outlive
    // the checks at the end of the loop body.
    Array2<double> self_employment(ages, 2);
    self_employment.fill(0.1);
    Vec1<double> unemployment(ages), unemployment_2(ages);
    unemployment.fill(0.07), unemployment_2.fill(0.04);
    run.derived.self_employment_age_sex_parameters = &self_employment;
    run.derived.unemployment_rate_profile = &unemployment;
    run.derived.unemployment_rate_profile_2 = &unemployment_2;
    run.build();
    expect_sound_outturns_at_every_age(run, 1);
  }
}

TEST(DiscExp, CellWithoutMovingStatesKeepsOneOutturn) {
  GridRun run;
  run.build();
  AgeExpectations ax;
  AgeAxes axes;
  run.prepare(2, ax, axes);
  const ValueFunctionLink link = run.value_function(3, 1);
  // With no discrete axis at the next age, the single block covers all of its points.
  const std::int64_t p = run.grid.points_per_age(3);
  const DiscExpInputs in{run.t.job, run.settings, run.derived, axes.next, link, p};
  int point_work = 0, node_work = 0;
  // No cell state is set here, because DISC_EXP returns before any stage would read it.
  DISC_EXP(in, ax, 0.0, point_work, node_work);
  EXPECT_EQ(ax.outturns.kept_outcome_count, 1);
  EXPECT_EQ(ax.tables.outcome_probability(1, 1, 1), 1.0);
  EXPECT_EQ(ax.work.destination_cell(1), 1);
  for (std::int64_t r = 1; r <= p; ++r) EXPECT_EQ(ax.next_values(1, r, 1), link.values(r, 1));
  // Not released by the solver: the next cell stops rather than reuse it.
  EXPECT_EQ(fatal_lines([&] { DISC_EXP(in, ax, 0.0, point_work, node_work); }),
            std::vector<std::string>{"Allocation error in dV2_str"});
}

// The adults axis is the only discrete one and has two points, so half of the next age's points
// make up one block and the couple's block starts right after the single's.
TEST(DiscExp, RelationshipOutturnsOfASingleAndACouple) {
  GridRun run;
  run.t.options().ModelOptions(18) = 1;
  run.t.options().DemographicOptions(1) = 200;
  run.build();
  AgeExpectations ax;
  AgeAxes axes;
  run.prepare(2, ax, axes);
  const ValueFunctionLink link = run.value_function(3, 1);
  const std::int64_t p = run.grid.points_per_age(3) / 2;
  const DiscExpInputs in{run.t.job, run.settings, run.derived, axes.next, link, p};
  const CellStateInputs cell_in{run.t.job, run.settings, run.derived, axes.current};
  // A couple becomes single with probability 0.01, or with 0.05 out of the remaining 0.99: 0.0495
  // + 0.01 = 0.0595. The single stays single with 0.9.
  const struct { double adults, p_single; } cells[] = {{1, 0.9}, {2, 0.05 * 0.99 + 0.01}};
  for (const auto& c : cells) {
    Vec1<double> coords(1);
    coords(1) = c.adults;
    set_grid_point_state(cell_in, coords, 1, ax.period, ax.channels, ax.tables, ax.cell);
    int point_work = 0, node_work = 0;
    DISC_EXP(in, ax, 0.0, point_work, node_work);
    ASSERT_EQ(ax.outturns.kept_outcome_count, 2);
    EXPECT_NEAR(ax.tables.outcome_probability(1, 1, 1), c.p_single, 1e-15);
    EXPECT_NEAR(ax.tables.outcome_probability(2, 1, 1), 1.0 - c.p_single, 1e-15);
    // Column 4 is the adults dimension, the last of the next-age axes; row 1 is the single
    // out-turn and row 2 the couple.
    EXPECT_EQ(ax.tables.outcome_next_state(1, 4), 1.0);
    EXPECT_EQ(ax.tables.outcome_next_state(2, 4), 2.0);
    EXPECT_EQ(ax.work.destination_cell(2), 1 + p);
    ax.next_values.release();
  }
}

TEST(DiscExp, EverySwitchAtPointThreeGivesTheGridsDimensions) {
  // A value between the two thresholds a switch has ever been tested with:
  // the grid, the channels, the layout and the cell state must agree on it.
  GridRun run;
  JobOptions& o = run.t.options();
  // At 0.3 a switch is on where its threshold is lower and off where it is 0.5, so two pieces of
  // code that disagree on the threshold would build different dimensions.
  for (int k : {11, 18, 19, 26, 33, 45, 47, 62, 64}) o.ModelOptions(k) = 0.3;
  for (int k : {3, 4, 7, 8, 12}) o.EmploymentOptions(k) = 0.3;
  for (int k : {3, 4, 5, 6}) o.HealthOptions(k) = 0.3;
  for (int k : {14, 20, 21, 23, 156, 157}) o.PensionOptions(k) = 0.3;
  o.SelfEmploymentOptions(1) = o.SelfEmploymentOptions(3) = 0.3;
  o.EducationOptions(6) = o.PolicyParameters(44) = 0.3;
  o.WageEquationParameters(1) = o.WageEquationParameters(2) = o.WageEquationParameters(4) = 0.3;
  o.ExpectationOptions(4) = 3, o.ExpectationOptions(8) = 1.05, o.ExpectationOptions(9) = 0.1;
  o.EducationOptions(22) = 10;  // training decoded at every age
  run.build();
  // On at 0.3: occupational and personal pension, adults, children, risky
  // investment, training, the wage offers of both adults.
  for (GridCandidate c : {GridCandidate::kOccupationalPension, GridCandidate::kPersonalPension,
                          GridCandidate::kAdults, GridCandidate::kChildren,
                          GridCandidate::kTrainingTime, GridCandidate::kWageOffer,
                          GridCandidate::kSpouseWageOffer})
    EXPECT_GT(grid_dimension_of(run.grid, c, 2), 0) << candidate_name(c);
  // These switches must read as off, which the grid reports as dimension 0.
  for (GridCandidate c : {GridCandidate::kHealth, GridCandidate::kEducation,
                          GridCandidate::kCarer, GridCandidate::kPublicSector,
                          GridCandidate::kWageDiscontinuity, GridCandidate::kContributionRate,
                          GridCandidate::kFirstWageEffect, GridCandidate::kPensionTakeUp})
    EXPECT_EQ(grid_dimension_of(run.grid, c, 2), 0) << candidate_name(c);
  // Unlike the destination checks, this includes the last age, since only the set-up is compared
  // and no out-turns are built.
  for (int age_index = 1; age_index <= run.grid.age_count(); ++age_index) {
    SCOPED_TRACE(age_index);
    AgeExpectations ax;
    AgeAxes axes;
    run.prepare(age_index, ax, axes);  // stops when the layout disagrees with the grid
    check_layout_matches_state_grid(run.t.job, run.grid, age_index, ax.layout);
    // Two active family dimensions, adults and children, which is the case where DISC_EXP would
    // run the child group stage as well.
    EXPECT_EQ(ax.channels.family.active_now, 2);
    EXPECT_EQ(ax.channels.spouse_wage_offer.active_now, 1);
  }
}

// A frame of X out-turns over hand-made next-age axes, every channel still.
struct HandFrame {
  // The axes of 3, 2 and 2 points make 12 next-age points, which is the row count of the link. The
  // first axis is treated as continuous, so inputs() passes a block size of 3.
  ExpectationTestJob t;
  std::vector<GridAxisRecord> next = axes_with_points({3, 2, 2});
  ValueFunctionLink link{Array2<double>{12, 1}};
  AgeExpectations ax;
  // The tables are sized by hand to x rows, one variant and one probability set, with a state
  // column for each of the three axes. One moving dimension is declared so that DISC_EXP does not
  // take its early return.
  HandFrame(int x) {
    ax.period.age = 40;
    ax.tables.outcome_probability.resize(x, 1, 1);
    ax.tables.outcome_next_state.resize(x, 3);
    ax.tables.outcome_value_a.resize(x);
    ax.tables.outcome_wage_factor.resize(x);
    ax.channels.joint_outcome_count = x;
    ax.channels.next_discrete_dimension_count = 1;
  }
  // The result refers to members of this object, so it must not be used after the frame is gone.
  DiscExpInputs inputs() const { return {t.job, t.settings, t.derived, next, link, 3}; }
};

TEST(DiscExp, MoreOutturnsThanTheAgeHoldsStops) {
  HandFrame h(1);  // room for one out-turn, but the relationship doubles it
  // One family dimension skips the child groups, and two relationship outcomes lead to the stage
  // that needs 1 x 2 = 2 rows where the tables hold 1.
  h.ax.channels.family.active_next = 1;
  h.ax.channels.relationship_outcome_count = 2;
  Array2<double> rates(30, 1);
  h.t.derived.single_to_couple_rate_all = &rates;
  h.ax.period.period = 21;
  int point_work = 0, node_work = 0;
  // The first line is the heading that expect_room passes to fatal_stop, which tells this stop
  // from one raised elsewhere; the list is tested for being empty before its first line is read.
  const auto lines = fatal_lines([&] { DISC_EXP(h.inputs(), h.ax, 0.0, point_work, node_work); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "issue identifying expectation out-turns");
}

}  // namespace
