// The labour-market and pension stages of a cell's out-turns, run through
// DISC_EXP on cells built by hand (one wealth axis of two points, then the
// discrete next-age axes of the features a case switches on), and stage by
// stage on hand-made out-turn lists.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/nint.h"
#include "decisions/expectations/disc_exp.h"
#include "decisions/expectations/labour_market_transitions.h"
#include "decisions/expectations/outcome_stages.h"
#include "decisions/grid/outturn_feature_checks.h"
#include "testing/fatal_lines.h"
#include "testing/test_job.h"

namespace {

constexpr int kAge = 40;

// The tests fill this by position, so a new or reordered field shifts the meaning of the brace
// lists below. Fields left off the end of a list keep the defaults given here.
struct Features {
  int training = 0;  // 0 none, 1 at the first training age, 2 later with the cell trained
  bool wage_offer = false, spouse_offer = false;
  bool public_sector = false, self_employment = false;
  bool logit = false;
  int wage_discontinuity = -1;  // the cell's value; -1 = channel still
  int rates = 0;                // contribution rates R; 0 = channel still
  int take_up = -1;             // the cell's value; -1 = channel still
  bool relationship = false;    // two relationship out-turns of a single
};

// A single cell with its tables, axes and channels. The pointers in derived refer to the arrays
// held in this same object, so a copy would still point into the original.
struct LabourCell : TestJob {
  ExpectationSettings settings;
  ExpectationDerivedTables derived;
  std::vector<GridAxisRecord> axes;
  ValueFunctionLink link;
  Array2<double> rate_all, rate_end, self_employment_rates, rates_by_health;
  Vec1<double> unemployment, unemployment_2;
  AgeExpectations ax;
  // The number of out-turns before any are dropped: the product of the outcome counts of the
  // channels built. It sizes the tables, so a test that feeds extra rows has to raise it before
  // allocating.
  int expected_count = 1;
  // What the weights of the kept out-turns sum to. A chance split shares its weight between the
  // outcomes, but both halves of a decision pair keep the full weight, so each pair doubles the
  // sum.
  double decision_pairs = 1.0;

  LabourCell() {
    JobOptions& o = options();
    o.ModelOptions(5) = 60, o.ModelOptions(6) = 20, o.ModelOptions(7) = 90;
    o.ModelOptions(18) = 1;
    // The period is 1, so the next-period lookups read row 2, which is why the rates below are set
    // in row 2.
    ax.period = {1, kAge, 2005, 66, kAge};
    axes.push_back(make_grid_axis(0.0, 10.0, 2));  // wealth
    rate_all.resize(1, 1), rate_end.resize(1, 1);
    // The single in the cell finds a partner with probability 0.2, which gives the 0.8 / 0.2 split
    // when the relationship has two out-turns.
    rate_all(1, 1) = 0.2;
    derived.single_to_couple_rate_all = &rate_all;
    derived.couple_end_rate = &rate_end;
    self_employment_rates.resize(2, 2);
    // Column 1 is for a cell that is not self-employed, column 2 for one that is.
    self_employment_rates(2, 1) = 0.1, self_employment_rates(2, 2) = 0.7;
    unemployment.resize(2), unemployment_2.resize(2);
    unemployment(2) = 0.08, unemployment_2(2) = 0.05;
    rates_by_health.resize(2, 3);
    derived.self_employment_age_sex_parameters = &self_employment_rates;
    derived.unemployment_rate_profile = &unemployment;
    derived.unemployment_rate_profile_2 = &unemployment_2;
    // Both adults read the same table by health, so one entry set in a test changes the rates of
    // both.
    derived.unemployment_rate_by_health = derived.unemployment_rate_by_health_2 = &rates_by_health;
  }

  int add_axis(double lower, int count) {
    // The upper end is chosen so that the points lie one apart: a lower end of 1 with 3 points
    // gives 1, 2, 3. implied_destination relies on this when it takes value minus lower as the
    // position on the axis.
    axes.push_back(make_grid_axis(lower, lower + count - 1, count));
    // Dimensions count from 1 with wealth as 1, so the size after the push is the number of the
    // new axis.
    return static_cast<int>(axes.size());
  }
  int two_valued(OutcomeChannel& ch, int value = 0) {
    ch.active_next = 1, ch.outcome_count = 2, ch.cell_value = value;
    ch.dim_next = add_axis(0.0, 2);
    // Doubled even when a later rule fixes the value, so the tables may have more rows than are
    // kept.
    expected_count *= 2;
    return ch.dim_next;
  }

  // Channels, axes and cell values of the features, in next-age order.
  void build(const Features& ft) {
    JobOptions& o = options();
    OutcomeChannels& ch = ax.channels;
    // The order of the blocks from here on sets the order of the axes, and with it the stride of
    // each channel in the destination cell.
    if (ft.training > 0) {
      o.ModelOptions(64) = 1;
      // Setting the training age to the cell's age gives a decision now; five years earlier, the
      // cell already carries a settled training value.
      o.EducationOptions(22) = ft.training == 1 ? kAge : kAge - 5;
      ch.training.active_next = 1, ch.training.dim_next = add_axis(0.0, 2);
      // After the first training age the value is carried over, so neither the row count nor the
      // weight sum grows.
      if (ft.training == 1) expected_count *= 2, decision_pairs *= 2;
    }
    o.TransitionOptions(1) = ft.logit ? 1 : 0;
    o.TransitionOptions(2) = 1;
    if (ft.wage_offer) {
      o.EmploymentOptions(3) = 1;
      two_valued(ch.wage_offer);
      // The spouse's offer is built only together with the cell's own offer; asking for it alone
      // has no effect.
      if (ft.spouse_offer) o.EmploymentOptions(4) = 1, two_valued(ch.spouse_wage_offer);
    }
    // The cell starts in the public sector but not self-employed, which decides the sector terms
    // that the logit reads for set 1.
    if (ft.public_sector) o.EmploymentOptions(7) = 1, two_valued(ch.public_sector, 1);
    if (ft.self_employment) o.SelfEmploymentOptions(1) = 1, two_valued(ch.self_employment);
    if (ft.wage_discontinuity >= 0) {
      o.EmploymentOptions(8) = 1;
      two_valued(ch.wage_discontinuity, ft.wage_discontinuity);
      // Only a cell where the break has not happened yet has something to decide; with value 1 the
      // outcome is fixed.
      if (ft.wage_discontinuity == 0) decision_pairs *= 2;
    }
    if (ft.rates > 0) {
      o.PensionOptions(14) = 1, o.PensionOptions(51) = ft.rates;
      // The chances of a review for variants 2, 3 and 4: now and then, not at all, and for
      // certain.
      o.PensionOptions(83) = 0.2, o.PensionOptions(84) = 0.0, o.PensionOptions(85) = 1.0;
      const double q2[] = {0.5, 0.3, 0.2};
      for (int j = 1; j <= ft.rates; ++j) {
        // The draws after a review, one row of elements per variant. Variant 2 uses the uneven
        // list when there are three rates and equal chances otherwise, variant 3 equal chances,
        // and variant 4 puts everything on rate 1. Each row sums to 1, which the sum checks depend
        // on.
        o.PensionOptions(64 + j) = ft.rates == 3 ? q2[j - 1] : 1.0 / ft.rates;
        o.PensionOptions(70 + j) = 1.0 / ft.rates;
        o.PensionOptions(76 + j) = j == 1 ? 1.0 : 0.0;
      }
      ch.contribution_rate.active_next = 1, ch.contribution_rate.outcome_count = ft.rates;
      // The current rate is 2, so a case needs at least two rates.
      ch.contribution_rate.cell_value = 2;
      ch.contribution_rate.dim_next = add_axis(1.0, ft.rates);
      expected_count *= ft.rates;
    }
    if (ft.take_up >= 0) {
      two_valued(ch.pension_take_up, ft.take_up);
      if (ft.take_up == 0) decision_pairs *= 2;
    }
    // The family axis is added last and in every case, also when the relationship has a single
    // out-turn. Its points are 1 and 2 adults.
    ch.family.active_next = 1;
    ch.family.dim_next = add_axis(1.0, 2);
    ch.relationship_outcome_count = ft.relationship ? 2 : 1;
    expected_count *= ch.relationship_outcome_count;
    ax.cell.cell_adults = 1.0;
    ch.joint_outcome_count = expected_count;
    // Wealth is the one axis that is not discrete, so it is left out of the count.
    ch.next_discrete_dimension_count = static_cast<int>(axes.size()) - 1;
  }

  void allocate() {
    const int x = expected_count;
    // Four variants are needed once contribution rates are a channel, and two probability sets
    // once the logit is on. Both depend on what build has set, so allocate has to come after it.
    ax.tables.outcome_probability.resize(x, ax.channels.contribution_rate.active_next ? 4 : 1,
                                         options().TransitionOptions(1) > 0.5 ? 2 : 1);
    ax.tables.outcome_next_state.resize(x, static_cast<std::int64_t>(axes.size()));
    ax.tables.outcome_value_a.resize(x);
    ax.tables.outcome_wage_factor.resize(x);
    // The value array has one row per grid point: the product of the axis counts, wealth included.
    double points = 1.0;
    for (const GridAxisRecord& a : axes) points *= a.count;
    link.values.resize(nint64(points), 1);
  }

  DiscExpInputs inputs() const { return {job, settings, derived, axes, link, 2}; }

  void run(double training_value = 0.0) {
    // Tables that are already sized are left as they are, so a test can allocate first and plant
    // old values to see whether the run overwrites them.
    if (ax.tables.outcome_probability.extent(1) == 0) allocate();
    ax.next_values.release();
    int point_work = 0, node_work = 0;
    DISC_EXP(inputs(), ax, training_value, point_work, node_work);
  }

  int kept() const { return ax.outturns.kept_outcome_count; }
  double value(int row, int dim) const { return ax.tables.outcome_next_state(row, dim); }
  double weight(int row, int j = 1, int k = 1) const {
    return ax.tables.outcome_probability(row, j, k);
  }

  // 1 + the sum over the discrete axes of (ordinal - 1) x stride.
  std::int64_t implied_destination(int row) const {
    // The wealth axis adds its two points to the stride but nothing to the destination. With one
    // two-valued axis after it, value 0 gives 1 and value 1 gives 1 + 1 x 2 = 3.
    std::int64_t stride = 1, dest = 1;
    for (std::size_t d = 0; d < axes.size(); ++d) {
      if (d > 0) dest += nint64(value(row, static_cast<int>(d) + 1) - axes[d].lower) * stride;
      stride *= nint64(axes[d].count);
    }
    return dest;
  }
};

// Checks two rules over many mixes of channels: the destination built up stage by stage equals the
// one worked out from the final axis values, and the weights add up to the product of the decision
// pairs for each variant and set.
TEST(LabourStages, DestinationsAndSumsHoldOverFeatureCombinations) {
  struct Case {
    const char* name;
    Features f;
  } cases[] = {
      {"logit, three channels", {0, true, false, true, true, true}},
      {"logit, spouse offers and contribution rates", {0, true, true, true, true, true, -1, 3}},
      {"rate tables, three channels", {0, true, true, true, true, false}},
      {"take-up and wage-discontinuity pairs", {0, false, false, false, false, false, 0, 0, 0}},
      {"fixed take-up and discontinuity, rates", {0, false, false, false, false, false, 1, 4, 1}},
      {"discontinuity pair after the rates, logit", {0, true, false, true, false, true, 0, 2}},
      {"training pair at the first age", {1, true, false, false, true, true, -1, 3, 0}},
      {"trained cell after the first age", {2, true, false, true, true, false, 0}},
      {"rates with a family outcome", {0, false, false, false, false, false, -1, 3, -1, true}},
      {"everything", {1, true, true, true, true, true, 0, 5, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LabourCell cell;
    cell.build(c.f);
    // A cell past its training age is run as trained, so its value 1 must also show up in the
    // destination.
    ASSERT_NO_THROW(cell.run(c.f.training == 2 ? 1.0 : 0.0));
    // Without a kept out-turn the destination loop below would pass without checking anything.
    ASSERT_GT(cell.kept(), 0);
    const ExpectationTables& t = cell.ax.tables;
    for (int i = 1; i <= cell.kept(); ++i)
      EXPECT_EQ(cell.ax.work.destination_cell(i), cell.implied_destination(i)) << "out-turn " << i;
    for (int k = 1; k <= t.probability_set_count(); ++k)
      for (int j = 1; j <= t.variant_count(); ++j) {
        // In the case with everything on, training, the discontinuity and take-up are all open
        // decisions, so the sum is 2 x 2 x 2 = 8.
        double sum = 0.0;
        for (int i = 1; i <= cell.kept(); ++i) sum += cell.weight(i, j, k);
        EXPECT_NEAR(sum, cell.decision_pairs, 1e-12) << "variant " << j << " set " << k;
      }
  }
}

// A frame over a cell of the fixture, for calling one stage by itself.
struct StageFrame {
  // The order of the members counts: they are initialised as declared, and the frame is built from
  // the inputs.
  LabourCell& cell;
  DiscExpInputs in;
  DiscExpFrame f;
  explicit StageFrame(LabourCell& c) : cell(c), in(c.inputs()), f{in, c.ax, 0.0} {
    c.allocate();
    // With starting weights of 1, the weights after a stage are the product of the factors that
    // stage applied.
    c.ax.tables.outcome_probability.fill(1.0);
    c.ax.work.destination_cell.resize(c.expected_count);
    c.ax.work.destination_cell.fill(1);
    c.ax.work.next_health_state.resize(c.expected_count, 2);
  }
};

TEST(LabourStages, LogitWithZeroCoefficientsGivesTheClosedForm) {
  LabourCell cell;
  cell.build({0, true, false, true, true, true});
  StageFrame s(cell);
  labour_market_probabilities(s.f);
  for (int k = 0; k < 2; ++k) {
    // Zero coefficients make all four utilities 0, so each share is 0.25. The public sector is
    // then 0.25 / 0.5 and no offer 0.25 / 0.75.
    EXPECT_DOUBLE_EQ(s.f.labour.self_employed[k], 0.25);
    EXPECT_DOUBLE_EQ(s.f.labour.public_sector[k], 0.5);
    EXPECT_DOUBLE_EQ(s.f.labour.no_job[k], 1.0 / 3.0);
  }
  // The logit route has no alternative for the spouse and sets this entry to 0.
  EXPECT_EQ(s.f.labour.no_job_spouse, 0.0);

  // Utilities far beyond the range of exp stay finite: the largest is taken out.
  const LogitShares big = logit_shares(900.0, 900.0, -900.0);
  EXPECT_DOUBLE_EQ(big.p[1], 0.5);
  EXPECT_DOUBLE_EQ(big.p[2], 0.5);
  // After 900 is taken out the base is exp(-900), which underflows to exactly 0, so the exact
  // comparison holds.
  EXPECT_EQ(big.p[0], 0.0);
  const LogitShares low = logit_shares(-900.0, -900.0, -900.0);
  // Here the base has the largest utility, 0, so nothing is taken out and the other three
  // underflow instead.
  EXPECT_DOUBLE_EQ(low.p[0], 1.0);
  // Element 34 of the block shifted by 32 is 66. The frame sees the change because it reads the
  // job options at the time of the call. The share of alternative 2 becomes 1, so both conditional
  // ratios still have a positive denominator.
  cell.options().TransitionOptions(36 + 30) = 800.0;  // alternative 2's constant
  labour_market_probabilities(s.f);
  EXPECT_DOUBLE_EQ(s.f.labour.public_sector[0], 1.0);
  EXPECT_DOUBLE_EQ(s.f.labour.no_job[0], 0.0);
  EXPECT_TRUE(std::isfinite(s.f.labour.self_employed[0]));

  // A variant other than 1 has to stop the run, with both message lines in this order.
  cell.options().TransitionOptions(2) = 2;
  EXPECT_EQ(fatal_lines([&] { labour_market_probabilities(s.f); }),
            (std::vector<std::string>{"mlogit model variant invalid",
                                      "please adjust cell BY3 of the job file and restart"}));
}

TEST(LabourStages, LogitReadsTheYearCoefficientOfTheCalendarYear) {
  // Element YEAR - 1978 (alternative 1), YEAR - 1946 and YEAR - 1914, clamped
  // to the alternative's years: 1993 reads the first, 2010 (2011) the last.
  const struct {
    int alternative, year, element;
  } cases[] = {
      {1, 1980, 15}, {1, 1993, 15}, {1, 1994, 16}, {1, 2009, 31}, {1, 2010, 32}, {1, 2011, 32},
      {2, 1992, 47}, {2, 1993, 47}, {2, 2010, 64}, {2, 2011, 65}, {2, 2012, 65}, {3, 1993, 79},
      {3, 2000, 86}, {3, 2011, 97}, {3, 2040, 97},
  };
  // The cases sit on and just beyond both ends of each range. Alternative 1 ends a year before the
  // others, so 2011 reads the 2010 element for it but a new element for alternatives 2 and 3.
  for (const auto& c : cases)
    EXPECT_EQ(logit_year_element(c.alternative, c.year), c.element)
        << "alternative " << c.alternative << ", " << c.year;

  LabourCell cell;
  cell.build({0, false, false, false, true, true});
  // The year is 2005, so this sets element 2005 - 1978 = 27. With the other coefficients at 0,
  // alternative 1 has utility log 3 and a term of 3 against three terms of 1.
  cell.options().TransitionOptions(logit_year_element(1, 2005)) = std::log(3.0);
  StageFrame s(cell);
  labour_market_probabilities(s.f);
  EXPECT_NEAR(s.f.labour.self_employed[0], 0.5, 1e-15);  // 3 / (1 + 3 + 1 + 1)
}

// Walks the four branches of the rate-table route, telling them apart by giving each table its own
// rate.
TEST(LabourStages, RateTablesGiveTheirValues) {
  struct Case {
    const char* name;
    // The first three columns are switch values. The fourth is the cell's education value,
    // compared with the graduate bound 2 set below: 2 reads the graduate tables and 1 reads column
    // 1 of the non-graduate ones.
    double adults, education, by_education, graduate_value;
    double no_job, spouse;
  } cases[] = {
      {"one adult modelled", 0, 0, 0, 0, 0.08, 0.08},
      {"two adults, general rates", 1, 0, 0, 0, 0.08, 0.05},
      {"graduate rates", 1, 1, 1, 2, 0.03, 0.02},
      {"non-graduate rates of category 1", 1, 1, 1, 1, 0.15, 0.12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LabourCell cell;
    cell.build({0, true, false, true, true, false});
    JobOptions& o = cell.options();
    // This overrides the setting of 1 made in the constructor, so the first case really runs with
    // one adult.
    o.ModelOptions(18) = c.adults, o.ModelOptions(62) = c.education;
    o.EducationOptions(3) = c.by_education, o.EducationOptions(1) = 2, o.EducationOptions(2) = 1;
    cell.ax.channels.education.cell_value = static_cast<int>(c.graduate_value);
    // Has to follow build, which sets the cell value to 0. Value 1 reads column 2 and gives 0.7.
    cell.ax.channels.self_employment.cell_value = 1;
    Vec1<double> graduate(2), graduate_2(2);
    graduate(2) = 0.03, graduate_2(2) = 0.02;
    Array2<double> nongraduate(2, 1), nongraduate_2(2, 1);
    nongraduate(2, 1) = 0.15, nongraduate_2(2, 1) = 0.12;
    cell.derived.unemployment_rate_graduate = &graduate;
    cell.derived.unemployment_rate_graduate_2 = &graduate_2;
    cell.derived.unemployment_rate_nongraduate = &nongraduate;
    cell.derived.unemployment_rate_nongraduate_2 = &nongraduate_2;
    StageFrame s(cell);
    labour_market_probabilities(s.f);
    EXPECT_EQ(s.f.labour.self_employed[0], 0.7);  // row PERIOD + 1, column value + 1
    // The public sector is switched on for this cell, yet the rate-table route still gives 0.
    EXPECT_EQ(s.f.labour.public_sector[0], 0.0);
    EXPECT_EQ(s.f.labour.no_job[0], c.no_job);
    EXPECT_EQ(s.f.labour.no_job_spouse, c.spouse);
    // This route fills index 0; index 1 keeps the 0 of the reset.
    EXPECT_EQ(s.f.labour.no_job[1], 0.0);
  }
}

// Self-employment and the public sector cross to four combinations, but the two do not go
// together, so one of them gets no weight and is dropped.
TEST(LabourStages, PublicSectorIsClosedToTheSelfEmployed) {
  LabourCell cell;
  cell.build({0, false, false, true, true, true});
  cell.run();
  const int pub = cell.ax.channels.public_sector.dim_next;
  const int se = cell.ax.channels.self_employment.dim_next;
  ASSERT_EQ(cell.kept(), 3);  // self-employed in the public sector has no weight
  for (int i = 1; i <= 3; ++i) {
    // Self-employed has weight 0.25. The remaining 0.75 splits evenly by the conditional
    // probability 0.5, giving 0.375 twice, and the three weights sum to 1.
    const double expected = cell.value(i, se) > 0.5 ? 0.25 : 0.375;
    EXPECT_FALSE(cell.value(i, se) > 0.5 && cell.value(i, pub) > 0.5);
    // With zero coefficients the sector terms and the constant pair that replaces them are both 0,
    // so the two sets agree.
    for (int k = 1; k <= 2; ++k) EXPECT_DOUBLE_EQ(cell.weight(i, 1, k), expected);
  }
}

TEST(LabourStages, ContributionRatesUnderReviewWithAFamilyOutcome) {
  // R = 3, the cell at rate 2; variant 2 reviews with 0.2 and draws (0.5,
  // 0.3, 0.2); variant 3 never reviews; variant 4 always, onto rate 1. The
  // relationship splits the single's weight 0.8 / 0.2 first.
  LabourCell cell;
  cell.build({0, false, false, false, false, false, -1, 3, -1, true});
  // Sizing the tables here keeps run from doing it, so the planted 1.0 is still there when the
  // stages start.
  cell.allocate();
  cell.ax.tables.outcome_value_a.fill(1.0);  // left by an earlier cell
  cell.run();
  const int rate = cell.ax.channels.contribution_rate.dim_next;
  const int family = cell.ax.channels.family.dim_next;
  // Weights of variant 2: rate 1 gets 0.2 x 0.5 = 0.1, rate 2 gets the unreviewed 0.8 plus 0.2 x
  // 0.3 = 0.86, and rate 3 gets 0.2 x 0.2 = 0.04.
  const double review[] = {0.1, 0.86, 0.04};
  int seen = 0;
  for (int i = 1; i <= cell.kept(); ++i) {
    const int j = nint(cell.value(i, rate));
    const double w = cell.value(i, family) > 1.5 ? 0.2 : 0.8;
    // Variant 1 holds the cell at its current rate, so out-turns with another rate weigh 0 here.
    // They are still kept because variant 2 gives them weight.
    EXPECT_NEAR(cell.weight(i, 1), j == 2 ? w : 0.0, 1e-15);
    EXPECT_NEAR(cell.weight(i, 2), w * review[j - 1], 1e-15);
    EXPECT_NEAR(cell.weight(i, 3), j == 2 ? w : 0.0, 1e-15);
    EXPECT_NEAR(cell.weight(i, 4), j == 1 ? w : 0.0, 1e-15);
    EXPECT_EQ(cell.ax.tables.outcome_value_a(i), -1.0);
    ++seen;
  }
  // Three rates times two family outcomes; this also guards against a loop that checked too few
  // rows.
  EXPECT_EQ(seen, 6);
}

// Covers when the take-up and the wage discontinuity split into a decision pair and when they keep
// a fixed value, including a take-up decided through the discontinuity channel.
TEST(LabourStages, DecisionSplitsPairOrFixTheValue) {
  struct Case {
    const char* name;
    // The first two are cell values, with -1 for a channel that is not built. The third is the
    // earliest pension age: one year above the cell's age closes the take-up decision.
    int take_up, discontinuity, earliest;
    // The switch that rolls take-up into the discontinuity. It counts as on above 0.5, so exactly
    // 0.5 gives no pair even at the earliest age.
    double combined;
    double pairs;
    // Follows the discontinuity pair, not take-up: with take-up closed by age and the
    // discontinuity open, the flag is still 1.
    int flag;
  } cases[] = {
      {"both pairs", 0, 0, kAge, 0, 4, 1},
      {"take-up one year early", 0, 0, kAge + 1, 0, 2, 1},
      {"take-up taken, break happened", 1, 1, kAge, 0, 1, 0},
      {"rolled-in take-up before the earliest age", -1, 0, kAge + 1, 1, 1, 0},
      {"rolled-in take-up at the earliest age", -1, 0, kAge, 1, 2, 1},
      {"combined switch at exactly 0.5", -1, 0, kAge, 0.5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LabourCell cell;
    // The discontinuity comes before take-up in the feature list, the reverse of their order in
    // the case.
    cell.build({0, false, false, false, false, false, c.discontinuity, 0, c.take_up});
    cell.options().EmploymentOptions(12) = c.combined;
    cell.ax.period.cohort_earliest_pension_age = c.earliest;
    cell.run();
    double sum = 0.0;
    for (int i = 1; i <= cell.kept(); ++i) sum += cell.weight(i);
    EXPECT_NEAR(sum, c.pairs, 1e-12);
    // No chance split is active, so each out-turn has weight 1 and the count equals the sum. Both
    // pairs together give 2 x 2 = 4.
    EXPECT_EQ(cell.kept(), static_cast<int>(c.pairs));
    EXPECT_EQ(cell.ax.outturns.wage_discontinuity_decision_pair, c.flag);
    const int wd = cell.ax.channels.wage_discontinuity.dim_next;
    // A break that has already happened stays at 1 in the next period.
    for (int i = 1; i <= cell.kept() && c.discontinuity == 1; ++i)
      EXPECT_EQ(cell.value(i, wd), 1.0);
  }
}

TEST(LabourStages, NoUncertaintyExitClearsTheDecisionPairFlag) {
  LabourCell cell;
  cell.build({});
  // A count of 0 sends the run through the exit without uncertainty, although build has added a
  // family axis.
  cell.ax.channels.next_discrete_dimension_count = 0;
  // Planted as if left by an earlier cell; if the exit skipped the flag, the 1 would survive.
  cell.ax.outturns.wage_discontinuity_decision_pair = 1;
  cell.run();
  EXPECT_EQ(cell.ax.outturns.wage_discontinuity_decision_pair, 0);
}

TEST(LabourStages, WageOfferCertaintyRules) {
  // Four out-turns entering the stage: single or couple, self-employed or
  // not; adult health states 1 or 3 against the bound 2.
  struct Row {
    double adults, self_employed;
    int health_1, health_2;
  };
  const Row rows[] = {{1, 0, 1, 1}, {2, 0, 1, 3}, {2, 1, 1, 1}, {2, 0, 3, 1}};
  LabourCell cell;
  cell.build({0, true, true, false, true, false});
  cell.options().ModelOptions(45) = 1, cell.options().HealthOptions(12) = 2;
  cell.ax.channels.health.active_next = 1;
  cell.rates_by_health(2, 1) = 0.04;  // half the general rate of adult 1, 0.8 that of adult 2
  // The stage is given four rows instead of one, so the tables need four times the room. The value
  // must be raised before the frame allocates.
  cell.expected_count *= 4;
  StageFrame s(cell);
  labour_market_probabilities(s.f);
  // The spouse's general rate, which the stage scales by the ratio for health: 0.04 / 0.05 x 0.05
  // = 0.04.
  s.f.labour.no_job_spouse = 0.05;
  const int se = cell.ax.channels.self_employment.dim_next;
  const int family = cell.ax.channels.family.dim_next;
  for (int i = 1; i <= 4; ++i) {
    // The rows are written by hand because the stages that would normally set family,
    // self-employment and health do not run here.
    cell.ax.tables.outcome_next_state(i, family) = rows[i - 1].adults;
    cell.ax.tables.outcome_next_state(i, se) = rows[i - 1].self_employed;
    cell.ax.work.next_health_state(i, 1) = rows[i - 1].health_1;
    cell.ax.work.next_health_state(i, 2) = rows[i - 1].health_2;
  }
  s.f.n = 4;
  // The stage starts at the spouse's axis, the higher of the two offer axes, and moves on to the
  // cell's own offer after that split.
  s.f.d = cell.ax.channels.spouse_wage_offer.dim_next;
  s.f.s = 2;
  // Multiplies the counts of the axes below the current one. The wealth axis gives 2 and the own
  // offer doubles it, so the stride starts at 4.
  for (int dim = 2; dim < s.f.d; ++dim) s.f.s *= nint64(cell.axes[dim - 1].count);
  s.f.c = 2;
  wage_offer_outcomes(s.f);
  // Two splits double the four rows twice: 4 to 8 to 16.
  ASSERT_EQ(s.f.n, 16);
  const int own = cell.ax.channels.wage_offer.dim_next;
  const int spouse = cell.ax.channels.spouse_wage_offer.dim_next;
  // Probability of no offer: cohort member 0.04 (health 1) or 0 (health 3,
  // or self-employed); spouse 0.04 / 0.05 x 0.05 for a couple in health 1,
  // 0 in health 3, for a single or when self-employed.
  const double own_none[] = {0.04, 0.04, 0.0, 0.0};
  // Only the fourth row is a couple, not self-employed, with the spouse in health state 1. The
  // third has such a spouse too but is self-employed, so its offer is certain.
  const double spouse_none[] = {0.0, 0.0, 0.0, 0.04};
  for (int r = 1; r <= 16; ++r) {
    // Each split appends a copy of the whole list, so the sources repeat in blocks of four: row 6
    // comes from source 1, the second row of the table.
    const int source = (r - 1) % 4;
    const double p_own = cell.value(r, own) > 0.5 ? 1.0 - own_none[source] : own_none[source];
    const double p_spouse =
        cell.value(r, spouse) > 0.5 ? 1.0 - spouse_none[source] : spouse_none[source];
    // The starting weight was 1, so what remains is the product of the two offer probabilities.
    EXPECT_NEAR(cell.weight(r), p_own * p_spouse, 1e-15) << "out-turn " << r;
    // The copied rows must carry their health states with them, because the later split still
    // reads them.
    EXPECT_EQ(cell.ax.work.next_health_state(r, 2), rows[source].health_2);
  }
}

TEST(LabourStages, TrainingPairAndPersistence) {
  LabourCell cell;
  cell.build({1, false, false, false, true, true});
  cell.run();
  const int training = cell.ax.channels.training.dim_next;
  // Two self-employment outcomes times the training pair.
  ASSERT_EQ(cell.kept(), 4);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(cell.value(i, training), 0.0);
    EXPECT_EQ(cell.value(i + 2, training), 1.0);
    // Training is a choice, so the trained copy has the same weight as its untrained source
    // instead of a share of it.
    EXPECT_EQ(cell.weight(i + 2, 1, 1), cell.weight(i, 1, 1));
    EXPECT_EQ(cell.weight(i + 2, 1, 2), cell.weight(i, 1, 2));
    // Training is the first axis after wealth, so its stride is the two wealth points.
    EXPECT_EQ(cell.ax.work.destination_cell(i + 2), cell.ax.work.destination_cell(i) + 2);
  }
  // After the first training age the value passed to run is carried over unchanged, leaving just
  // the two self-employment outcomes.
  for (double trained : {0.0, 1.0}) {
    LabourCell later;
    later.build({2, false, false, false, true, true});
    later.run(trained);
    ASSERT_EQ(later.kept(), 2);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(later.value(i, training), trained);
      EXPECT_EQ(later.ax.work.destination_cell(i), later.implied_destination(i));
    }
  }
}

// Each case changes a valid job and states either the refusal it should meet or that it should be
// accepted.
TEST(LabourStages, FeaturesTheOutturnsCannotServeAreRefused) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*set)(JobOptions&);
    const char* refusal;  // empty: accepted
  } cases[] = {
      {"training before Emax, not solved",
       [](JobOptions& o) { o.ModelOptions(64) = 1, o.EducationOptions(22) = 59; }, ""},
      {"training solved at and below its training age",
       [](JobOptions& o) {
         // The same training age of 59 is accepted in the case above; setting element 28 as well
         // is what brings the refusal.
         o.ModelOptions(64) = 1, o.EducationOptions(22) = 59, o.ModelOptions(28) = 1;
       },
       "training code is out of date - please contact TOVEK for support"},
      {"training solved at the first age",
       [](JobOptions& o) {
         // The first age itself, 20, is still refused; the next case shows that 19 is not.
         o.ModelOptions(64) = 1, o.EducationOptions(22) = 20, o.ModelOptions(28) = 1;
       },
       "training code is out of date"},
      {"training age below the first age solved",
       [](JobOptions& o) {
         o.ModelOptions(64) = 1, o.EducationOptions(22) = 19, o.ModelOptions(28) = 1;
       },
       ""},
      {"training at Emax",
       [](JobOptions& o) { o.ModelOptions(64) = 1, o.EducationOptions(22) = 60; },
       "training is modelled (ModelOptions element 64) from age 60"},
      {"training after Emax",
       [](JobOptions& o) { o.ModelOptions(64) = 1, o.EducationOptions(22) = 70; },
       "training is modelled (ModelOptions element 64) from age 70"},
      {"training switch at 0.3 is on for the grid",
       [](JobOptions& o) { o.ModelOptions(64) = 0.3, o.EducationOptions(22) = 70; },
       "training is modelled (ModelOptions element 64) from age 70"},
      {"training switch at 0.3 is not solved by the evaluation",
       [](JobOptions& o) {
         // The value 0.3 counts as on in the check against age 60, as the case above shows, but
         // not in the one that needs element 28, so this job passes.
         o.ModelOptions(64) = 0.3, o.EducationOptions(22) = 30, o.ModelOptions(28) = 1;
       },
       ""},
      {"participation without contribution rates", [](JobOptions& o) { o.PensionOptions(20) = 1; },
       "pension participation is a state (PensionOptions element 20) but the contribution rate "
       "is not (PensionOptions element 14)"},
      {"participation with contribution rates",
       [](JobOptions& o) {
         // Participation needs the contribution rate as a state, and that in turn needs a count of
         // 1 to 5, so both elements are set.
         o.PensionOptions(20) = 1, o.PensionOptions(14) = 1, o.PensionOptions(51) = 3;
       },
       ""},
      {"no contribution rates", [](JobOptions& o) { o.PensionOptions(14) = 1; },
       "with 0 rates (PensionOptions element 51)"},
      {"six contribution rates",
       [](JobOptions& o) { o.PensionOptions(14) = 1, o.PensionOptions(51) = 6; }, "with 6 rates"},
      {"five contribution rates",
       [](JobOptions& o) { o.PensionOptions(14) = 1, o.PensionOptions(51) = 5; }, ""},
      {"no quadrature nodes in a job that only simulates",
       [](JobOptions& o) { o.ExpectationOptions(4) = 0; }, ""},
      {"no quadrature nodes",
       [](JobOptions& o) { o.ExpectationOptions(4) = 0, o.ModelOptions(28) = 1; },
       "the continuous shocks take 0 Gauss-Hermite nodes (ExpectationOptions element 4), but "
       "the expectations hold 1 to 17"},
      {"eighteen quadrature nodes",
       [](JobOptions& o) { o.ExpectationOptions(4) = 18, o.ModelOptions(28) = 1; },
       "take 18 Gauss-Hermite nodes"},
      {"seventeen quadrature nodes",
       [](JobOptions& o) { o.ExpectationOptions(4) = 17, o.ModelOptions(28) = 1; }, ""},
      {"one quadrature node",
       [](JobOptions& o) { o.ExpectationOptions(4) = 1, o.ModelOptions(28) = 1; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestJob t;
    // The base job has its limits at 60, 20 and 80 and three quadrature nodes, so a refusal can be
    // traced to what the case changes.
    t.options().ModelOptions(5) = 60;
    t.options().ModelOptions(6) = 20;
    t.options().ModelOptions(7) = 80;
    t.options().ExpectationOptions(4) = 3;
    // Applied after the base values so that a case can override them, as the quadrature cases do.
    c.set(t.options());
    if (std::string(c.refusal).empty()) {
      // For an accepted job the call just has to return.
      refuse_unserved_outturn_features(t.job);
      continue;
    }
    const auto lines = fatal_lines([&] { refuse_unserved_outturn_features(t.job); });
    ASSERT_FALSE(lines.empty());
    // The case holds a fragment, looked for in the first message line, so the rest of the wording
    // may differ. The list is checked for emptiness first because lines[0] would otherwise be out
    // of range.
    EXPECT_NE(lines[0].find(c.refusal), std::string::npos) << lines[0];
  }
}

}  // namespace
