// The whole chain of the expectations on the job's own state grid: the grid
// is built from the options, every age is set up against it, and every cell
// of every age gets its state and out-turns, for a table of option
// combinations (small grids: two points per continuous axis).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/nint.h"
#include "decisions/expectations/age_expectations.h"
#include "decisions/expectations/disc_exp.h"
#include "decisions/expectations/expectation_test_support.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/grid/outturn_feature_checks.h"
#include "numerics/grid_lookup_unit.h"
#include "testing/test_job.h"

namespace {

// Ages 56 to 63, last working age 60, pension take-up from 58 to 62, state
// pension at 62; two points on every continuous axis.
struct ChainJob : TestJob {
  // Filled by build() from the job's options, so it reflects whatever a combination has set by
  // then; an option changed after build() would no longer reach it or the grid.
  ExpectationSettings settings;
  // Holds pointers into the tables declared below, set by build(). The tables must outlive it and
  // stay in place: a copy of a built ChainJob would still point at the tables of the run it was
  // copied from.
  ExpectationDerivedTables derived;
  Array2<double> rate, end_rate, children, adults, self_employment_rates;
  Vec1<double> unemployment, unemployment_2;
  Array4<double> fertility, health_states;
  // Stays empty unless model_health() runs, and build() takes that emptiness as the sign to leave
  // the three health pointers of derived alone.
  Array5<double> health_transitions;
  Array3<double> health_wages, non_graduate_wages;
  StateGrid grid;

  // Sets the baseline that a combination then alters. The order is constructor, option changes,
  // build(), because the settings and the grid are worked out from the options as they stand when
  // build() is called.
  ChainJob() {
    JobOptions& o = options();
    o.ModelOptions(5) = 60, o.ModelOptions(6) = 56, o.ModelOptions(7) = 63;
    o.PolicyParameters(70) = 57;
    o.ExpectationOptions(1) = 1.05, o.ExpectationOptions(4) = 3, o.ExpectationOptions(12) = 1;
    auto& SPO = o.StatePensionOptions;
    SPO(17) = SPO(18) = SPO(20) = 2;  // wealth points
    SPO(9) = 1000, SPO(11) = 1010, SPO(7) = 0.5, SPO(8) = 20;
    SPO(13) = SPO(14) = 2, SPO(15) = 2;              // wage and wage-effect points
    SPO(21) = SPO(22) = SPO(23) = SPO(24) = SPO(26) = 2;  // pension pots
    SPO(27) = SPO(29) = SPO(30) = SPO(31) = 2;
    auto& W = o.WageEquationParameters;
    W(1) = 1, W(4) = 1, W(13) = 1, W(14) = 0.02, W(16) = 1;
    W(17) = 0.09, W(18) = 0.01, W(20) = 0.04;
    o.PensionOptions(39) = o.PensionOptions(40) = o.PensionOptions(41) = 100;
    o.HealthOptions(7) = 58, o.HealthOptions(12) = 2;
    o.EducationOptions(22) = 30;
    o.EducationOptions(104) = 16, o.EducationOptions(105) = 18;
    o.DemographicOptions(1) = 200, o.DemographicOptions(6) = 18;
    o.SimulationFrameOptions(10) = 1950, o.SimulationFrameOptions(11) = 1940;
    JobSettings& s = job.settings;
    // Has to agree with the first and last ages set above: 63 - 56 + 1 = 8. The test of kept
    // states relies on the same numbering, where age 56 has index 1 and age 63 has index 8.
    s.age_count = 8;
    s.earliest_schedule1_age = 62, s.last_age_before_schedule1 = 61;
    s.earliest_pension_age = 58, s.latest_pension_age = 62;
    s.wage_penalty_age = 57;
    s.child_group_count = 1;
    s.nodes_per_outcome_working = 9, s.nodes_per_outcome_later = 3;
    o.schedules.column11.resize(s.age_count + 1);
    // One row more than there are ages, 9 for 8 ages; build() and model_health() size their tables
    // the same way. A combination that changed age_count would have to resize the tables filled
    // here as well.
    const int periods = s.age_count + 1;
    for (Array2<double>* t : {&rate, &end_rate, &children, &adults})
      t->resize(periods, 3);
    rate.fill(0.1), end_rate.fill(0.01), adults.fill(1.5), children.fill(0.5);
    self_employment_rates.resize(periods, 2);
    self_employment_rates.fill(0.2);
    unemployment.resize(periods), unemployment_2.resize(periods);
    unemployment.fill(0.07), unemployment_2.fill(0.05);
    fertility.resize(1, 3, 5, 4);
    fertility.fill(1.0);
  }

  // Two health states of each adult, every pair permitted.
  // The health stage reads the next number of adults: a family dimension.
  void model_health() {
    // Must run before build(), which connects the health tables once they are no longer empty. It
    // also switches on ModelOptions(18), so a combination with health has the family dimension
    // even if it doesn't set it itself.
    JobOptions& o = options();
    o.ModelOptions(45) = 1, o.HealthOptions(1) = 2, o.ModelOptions(18) = 1;
    for (int x = 1; x <= 9; ++x) o.HealthOptions(60 + x) = 1.0;
    job.settings.health_state_count = 2;
    // The year columns of the health workbook's transition and wage tables.
    job.settings.hl2_first_column = 1990, job.settings.hl2_last_column = 2010;
    job.settings.hl3_first_column = 1995, job.settings.hl3_last_column = 2005;
    // Four rows for the 2 x 2 pairs of the two adults' health states.
    job.health_pair_table.resize(4, 2);
    job.health_pair_table.fill(1.0);
    const int periods = job.settings.age_count + 1;
    health_transitions.resize(periods, 2, 2, 2, 3);
    health_states.resize(periods, 2, 3, 3);
    // For a given present state the entries over the next state add up to 1: 0.8 for staying and
    // 0.2 for changing. Other fillings must keep that sum, or the check that the weights of a
    // decision choice add up to 1 would fail.
    for (int p = 1; p <= periods; ++p)
      for (int next = 1; next <= 2; ++next)
        for (int now = 1; now <= 2; ++now)
          for (int col = 1; col <= 2; ++col)
            for (int e = 1; e <= 3; ++e)
              health_transitions(p, next, now, col, e) = next == now ? 0.8 : 0.2;
    health_states.fill(0.5);
    health_wages.resize(periods, 2, 2);
    health_wages.fill(0.9);
  }

  // Turns the options into everything the chain needs: settings first, then the pointers to the
  // input tables, then the grid, which is finally checked against the expectations. Call it once
  // the options are complete.
  void build() {
    settings = expectation_settings_from_job(job);
    // All groups share one table for both directions of change. That is enough here, as the checks
    // look at positions, copied values and sums of weights, not at how the rates differ between
    // groups.
    derived.single_to_couple_rate_all = derived.couple_to_single_rate_all = &rate;
    for (auto* t : {&derived.single_to_couple_rate_nongraduate,
                    &derived.single_to_couple_rate_graduate, &derived.single_to_couple_rate_healthy,
                    &derived.single_to_couple_rate_unhealthy,
                    &derived.single_to_couple_rate_with_children,
                    &derived.single_to_couple_rate_without_children,
                    &derived.couple_to_single_rate_nongraduate,
                    &derived.couple_to_single_rate_graduate, &derived.couple_to_single_rate_healthy,
                    &derived.couple_to_single_rate_unhealthy,
                    &derived.couple_to_single_rate_with_children,
                    &derived.couple_to_single_rate_without_children})
      *t = &rate;
    derived.couple_end_rate = &end_rate;
    derived.expected_children_single = derived.expected_children_couple = &children;
    derived.expected_adults = &adults;
    derived.self_employment_age_sex_parameters = &self_employment_rates;
    derived.unemployment_rate_profile = &unemployment;
    derived.unemployment_rate_profile_2 = &unemployment_2;
    derived.fertility_single = derived.fertility_couple = &fertility;
    // The test is on the transition table alone, so model_health() has to fill all three tables
    // together.
    if (!health_transitions.empty()) {
      derived.health_transition_table = &health_transitions;
      derived.health_state_table = &health_states;
      derived.health_wage_profile = &health_wages;
    }
    non_graduate_wages.resize(job.settings.age_count + 1, 2, 2);
    non_graduate_wages.fill(0.95);
    derived.non_graduate_wage_profile = &non_graduate_wages;
    // Comes before the grid is built, so that a combination with a feature the out-turns don't
    // serve is turned down before any grid work.
    refuse_unserved_outturn_features(job);
    grid = build_state_grid(job, state_grid_derived_inputs(job));
    check_expectations_against_grid(job, grid);
  }

  // Makes next-age values that tell where they were read from: row r of member m holds r +
  // 1,000,000 x (m - 1), so row 5 of member 2 holds 1,000,005. A copy from a wrong row or member
  // then shows up as a different number, as long as an age has fewer than a million points. Whole
  // numbers of this size are exact in a double, which allows comparison without a tolerance.
  ValueFunctionLink link_of(int age_index) const {
    ValueFunctionLink link;
    const int members = value_link_columns(job.options);
    link.values.resize(grid.points_per_age(age_index), members);
    for (std::int64_t r = 1; r <= link.point_count(); ++r)
      for (int m = 1; m <= members; ++m) link.values(r, m) = r + 1e6 * (m - 1);
    return link;
  }
};

// Multiplies the point counts of axes from to to, both 1-based and included; counts of 2, 2 and 3
// give 12. An empty range gives 1, which callers need: the stride of axis d is points_of(axes, 1,
// d - 1), and for the first axis that is the range 1 to 0.
std::int64_t points_of(const std::vector<GridAxisRecord>& axes, int from, int to) {
  std::int64_t p = 1;
  for (int d = from; d <= to; ++d) p *= nint64(axes[static_cast<std::size_t>(d - 1)].count);
  return p;
}

// Counts the dimensions with a position in the layout of this age or the next. Callers treat axes
// 1 to this number as the continuous block and the axes after it as discrete, so a wrong count
// would shift every discrete coordinate.
int continuous_dimensions(const StateVectorLayout& layout, bool next) {
  int count = 0;
  for (int index = 1; index <= kContinuousDimensionCount; ++index)
    count += (next ? layout.position_next[index] : layout.position_now[index]) > 0;
  // The personal pot sharing the occupational axis takes no axis of its own.
  const auto& positions = next ? layout.position_next : layout.position_now;
  const int pp = static_cast<int>(StateDimension::kPersonalPension);
  const int op = static_cast<int>(StateDimension::kOccupationalPension);
  // A shared axis was counted twice above. With wealth at 1, wage at 2 and both pots at 3, the
  // loop gives 4 and the result is 3. Two pots on separate axes keep both counts.
  if (positions[pp] > 0 && positions[pp] == positions[op]) --count;
  return count;
}

// The decision values an out-turn stands for: the next-age values of the
// decision dimensions and its participation value.
std::vector<double> choice_of(const AgeExpectations& ax, int i) {
  // The channels, not the out-turn, decide which entries the key has, so all keys of one age have
  // the same length and can be compared entry by entry.
  const OutcomeChannels& ch = ax.channels;
  std::vector<double> key;
  for (const OutcomeChannel* c : {&ch.pension_take_up, &ch.wage_discontinuity, &ch.training})
    if (c->active_next == 1 && c->dim_next > 0) key.push_back(ax.tables.outcome_next_state(i, c->dim_next));
  // Added without a condition and last, so the key is never empty and its back() is the
  // participation value; the sums over choices depend on both.
  key.push_back(ax.tables.outcome_value_a(i));
  return key;
}

// Every cell of every age: cell offsets unique, each (cell - 1) x points in
// the order of the age's points; out-turn weights in [0, 1], each decision
// choice's weights adding up to 1; every destination inside the next age and
// equal to the position of the out-turn's next-age values.
void expect_sound_chain(ChainJob& run) {
  // Ages are taken from the last to the first, but nothing is carried over: each pass prepares
  // fresh expectations and makes its own next-age values from the size of the following age.
  const int ages = run.grid.age_count();
  const int members = value_link_columns(run.job.options);
  for (int age_index = ages; age_index >= 1; --age_index) {
    SCOPED_TRACE("age index " + std::to_string(age_index));
    AgeExpectations ax;
    AgeAxes axes;
    prepare_age_expectations(run.job, run.settings, run.grid, age_index, ax, axes);
    // The last age has no next axes. It gets the terminal link, a block of one point and out-turns
    // without uncertainty instead of DISC_EXP.
    const bool terminal = axes.next.empty();
    const ValueFunctionLink link =
        terminal ? terminal_value_function_link(run.job.options) : run.link_of(age_index + 1);
    const int next_continuous = terminal ? 0 : continuous_dimensions(ax.layout, true);
    // The points of the next age's continuous block, which an out-turn copies as a whole. Two
    // continuous axes of two points each give 4.
    const std::int64_t p = terminal ? 1 : points_of(axes.next, 1, next_continuous);
    const DiscExpInputs in{run.job, run.settings, run.derived, axes.next, link, p};
    const CellStateInputs cell_in{run.job, run.settings, run.derived, axes.current};

    // The decoded coordinates: every discrete axis but the wage offers.
    const int continuous = continuous_dimensions(ax.layout, false);
    const int total = static_cast<int>(axes.current.size());
    // Filled in ascending order, so the front is the lowest decoded dimension. The wage offers are
    // left out because their points lie inside a cell and don't make a cell of their own.
    std::vector<int> decoded;
    const int offer = ax.channels.wage_offer.dim_now, spouse = ax.channels.spouse_wage_offer.dim_now;
    for (int d = continuous + 1; d <= total; ++d)
      if (d != offer && d != spouse) decoded.push_back(d);
    std::int64_t cells = 1;
    for (int d : decoded) cells *= nint64(axes.current[static_cast<std::size_t>(d - 1)].count);
    // Whole-number division, so the assertion after it catches a remainder: 48 points in 6 cells
    // give 8 each, while 50 points would also give 8 and then fail, as 6 x 8 is 48.
    const std::int64_t cell_points = run.grid.points_per_age(age_index) / cells;
    ASSERT_EQ(cell_points * cells, run.grid.points_per_age(age_index));

    std::set<std::int64_t> offsets;
    Vec1<double> coords(static_cast<int>(decoded.size()));
    for (std::int64_t cell = 1; cell <= cells; ++cell) {
      // Mixed radix, the lowest decoded dimension fastest.
      std::int64_t rest = cell - 1;
      // With counts 2 and 3, cell 4 starts with rest 3: the first digit is 3 % 2 = 1, rest becomes
      // 1, and the second digit is 1 % 3 = 1. Both coordinates are then one above their axis's
      // lower value.
      for (std::size_t k = 0; k < decoded.size(); ++k) {
        const GridAxisRecord& axis = axes.current[static_cast<std::size_t>(decoded[k] - 1)];
        const std::int64_t count = nint64(axis.count);
        coords(static_cast<int>(k) + 1) = axis.lower + static_cast<double>(rest % count);
        rest /= count;
      }
      // Puts the cell's state into ax.cell, from which the checks below take the offset. It has to
      // come before the out-turns are worked out, which are those of this cell.
      set_grid_point_state(cell_in, coords, static_cast<int>(decoded.size()), ax.period,
                           ax.channels, ax.tables, ax.cell);
      // insert() reports false when an earlier cell of this age already had the offset, which
      // would mean that two cells claim the same points.
      EXPECT_TRUE(offsets.insert(ax.cell.cell_offset).second) << "cell " << cell;
      EXPECT_GE(ax.cell.cell_offset, 0);
      EXPECT_LT(ax.cell.cell_offset, run.grid.points_per_age(age_index));
      // The offset is the cell's first point in the age's point numbering;
      // the cells follow one another unless a decoded dimension (training,
      // cohort) lies below the wage offers, which vary inside a cell.
      std::int64_t first_point = 0;
      // Adds up digit times stride, where the stride takes in all lower axes, wage offers
      // included. With 4 continuous points, an offer axis of 2 above them and the decoded axis
      // above that, digit 1 starts at offset 8.
      for (std::size_t k = 0; k < decoded.size(); ++k) {
        const GridAxisRecord& axis = axes.current[static_cast<std::size_t>(decoded[k] - 1)];
        first_point += nint64(coords(static_cast<int>(k) + 1) - axis.lower) *
                       points_of(axes.current, 1, decoded[k] - 1);
      }
      EXPECT_EQ(ax.cell.cell_offset, first_point) << "cell " << cell;
      // With 4 continuous points, training of 2 on the next axis and an offer of 2 above it, cell
      // 2 starts at offset 4 although a cell has 16 / 2 = 8 points. The simple product therefore
      // holds just when no decoded dimension lies below the offer.
      if (offer == 0 || decoded.empty() || decoded.front() > offer) {
        EXPECT_EQ(ax.cell.cell_offset, (cell - 1) * cell_points) << "cell " << cell;
      }
      int point_work = 0, node_work = 0;
      if (terminal)
        set_outturns_without_uncertainty(in, ax, point_work, node_work);
      else
        DISC_EXP(in, ax, 0.0, point_work, node_work);
      const int kept = ax.outturns.kept_outcome_count;
      // Stops here when no out-turn was kept, since the loops over out-turns would otherwise pass
      // without checking anything.
      ASSERT_GE(kept, 1);
      // The evaluation points per out-turn come from the job's load.
      const int nodes = ax.period.age <= nint(run.job.options.ModelOptions(5))
                            ? run.job.settings.nodes_per_outcome_working
                            : run.job.settings.nodes_per_outcome_later;
      // Up to age 60 an out-turn has 9 nodes and after that 3, so 4 kept out-turns give 36 or 12
      // evaluation points.
      EXPECT_EQ(ax.outturns.evaluation_point_count, kept * nodes);
      EXPECT_EQ(point_work, kept + 300);
      // Grows with the next age's dimensions and the evaluation points. Two next dimensions, 2
      // out-turns and 9 nodes give (2 + 8) x 18 + 1500 = 1680. At the last age the number of next
      // dimensions is 0.
      EXPECT_EQ(node_work, (static_cast<int>(axes.next.size()) + 8) * kept * nodes + 1500);
      const ExpectationTables& t = ax.tables;
      for (int i = 1; i <= kept; ++i) {
        // Works out the destination again from the next-age values alone, independently of the
        // running sums the stages keep. With p = 4 and discrete axes of 2 and 3 points, digits 1
        // and 2 give 1 + 1 x 4 + 2 x 8 = 21. At the last age the loop has nothing to add and the
        // destination is 1.
        std::int64_t expected = 1, stride = p;
        for (std::size_t d = next_continuous; d < axes.next.size(); ++d) {
          const double v = t.outcome_next_state(i, static_cast<int>(d) + 1);
          expected += nint64(v - axes.next[d].lower) * stride;
          stride *= nint64(axes.next[d].count);
        }
        // An assertion rather than an expectation, as are the two after it: expected is used below
        // as a row of the link, and a row outside it must not be read.
        ASSERT_EQ(ax.work.destination_cell(i), expected) << "cell " << cell << ", out-turn " << i;
        ASSERT_GE(expected, 1);
        ASSERT_LE(expected + p - 1, link.point_count());
        // Compares the first and the last row of the block. The step is p - 1, so r takes the
        // values 1 and p; for p = 1 the step is raised to 1, without which the loop would not end.
        for (int m = 1; m <= members; ++m)
          for (std::int64_t r = 1; r <= p; r += std::max<std::int64_t>(1, p - 1))
            EXPECT_EQ(ax.next_values(m, r, i), link.values(expected + r - 1, m));
      }
      // The last age is checked for having all its joint out-turns, not for weights. The values
      // are released here too because continue skips the release at the end of the loop.
      if (terminal) {
        EXPECT_EQ(kept, ax.channels.joint_outcome_count);
        ax.next_values.release();
        continue;
      }
      // Without a moving labour channel the first probability set is the one checked; with one,
      // all sets must have weights that add up.
      const bool labour_moves = ax.channels.self_employment.active_next +
                                    ax.channels.public_sector.active_next +
                                    ax.channels.wage_offer.active_next > 0;
      const int sets = labour_moves ? t.probability_set_count() : 1;
      for (int k = 1; k <= sets; ++k)
        for (int j = 1; j <= t.variant_count(); ++j) {
          // Sum per decision choice; an out-turn without a participation
          // value belongs to both participation choices.
          std::map<std::vector<double>, double> by_choice;
          for (int i = 1; i <= kept; ++i) {
            // The lower bound is exact, while the upper one leaves room for rounding in products
            // of probabilities.
            const double w = t.outcome_probability(i, j, k);
            EXPECT_GE(w, 0.0);
            EXPECT_LE(w, 1.0 + 1e-12);
            by_choice[choice_of(ax, i)] += w;
          }
          // An out-turn without a participation value (-1) counts for both
          // participation choices of its decision values.
          auto unvalued = [&](std::vector<double> key) {
            // The key is taken by value so that its last entry can be replaced. A missing entry
            // counts as 0, which is right for choices where all out-turns have a participation
            // value.
            key.back() = -1.0;
            const auto it = by_choice.find(key);
            return it == by_choice.end() ? 0.0 : it->second;
          };
          // Weights 0.7 for participation 0, 0.7 for participation 1 and 0.3 for no value are
          // sound: each valued choice gets 0.7 + 0.3 = 1. The threshold of -0.5 separates the
          // marker -1 from real values.
          for (const auto& [key, w] : by_choice) {
            bool partnered = key.back() >= -0.5;
            for (const auto& [other, v] : by_choice)
              partnered = partnered || (other.back() >= -0.5 &&
                                        std::equal(key.begin(), key.end() - 1, other.begin()));
            // Here the 0.3 of the example is passed over, since it has been added to both valued
            // choices and doesn't reach 1 alone. An unvalued key without a valued counterpart
            // stays in and must add up to 1 by itself.
            if (key.back() < -0.5 && partnered) continue;
            const double sum = key.back() >= -0.5 ? w + unvalued(key) : w;
            EXPECT_NEAR(sum, 1.0, 1e-9) << "cell " << cell << ", variant " << j << ", set " << k;
          }
        }
      ax.next_values.release();
    }
  }
}

// The name appears in the trace of a failure; set changes the options of a fresh ChainJob before
// it is built.
struct Combination {
  const char* name;
  std::function<void(ChainJob&)> set;
};

TEST(ExpectationChain, EveryCellOfEveryAgeOverOptionCombinations) {
  const Combination combos[] = {
      {"wealth and wage only", [](ChainJob&) {}},
      {"occupational pension without annuity",
       [](ChainJob& r) { r.options().ModelOptions(11) = 1, r.options().PensionOptions(156) = 0; }},
      {"occupational pension with annuity",
       [](ChainJob& r) { r.options().ModelOptions(11) = 1, r.options().PensionOptions(156) = 1; }},
      {"annuity without occupational pension, fixed term to 61",
       [](ChainJob& r) {
         // The annuity runs without the occupational pot, and its fixed term ends at 61, inside
         // the ages of the grid, so ages on both sides of the end are covered.
         JobOptions& o = r.options();
         o.PensionOptions(156) = 1, o.PensionOptions(157) = 1, o.PensionOptions(158) = 61;
       }},
      {"personal and occupational pots",
       [](ChainJob& r) { r.options().ModelOptions(11) = r.options().ModelOptions(26) = 1; }},
      {"personal pot alone",
       [](ChainJob& r) { r.options().ModelOptions(26) = 1; }},
      {"pension rights up to the latest take-up age",
       [](ChainJob& r) { r.job.settings.pension_state_mode = 2; }},
      {"contribution rates up to age 62, beyond the last working age + 1",
       [](ChainJob& r) {
         JobOptions& o = r.options();
         o.PensionOptions(14) = 1, o.PensionOptions(51) = 3;
         o.PolicyParameters(59) = 63.0 / 61.0;  // the states end at R(61 x element 59) = 63
         // Three rates, followed by three groups of probabilities of 1/3 at elements 65 to 67, 71
         // to 73 and 77 to 79, so that each group adds up to 1.
         o.PensionOptions(83) = 0.2, o.PensionOptions(84) = 0.5, o.PensionOptions(85) = 1.0;
         for (int j = 1; j <= 3; ++j)
           o.PensionOptions(64 + j) = o.PensionOptions(70 + j) = o.PensionOptions(76 + j) = 1.0 / 3;
       }},
      {"contribution rates and participation",
       [](ChainJob& r) {
         JobOptions& o = r.options();
         o.PensionOptions(14) = 1, o.PensionOptions(20) = 1, o.PensionOptions(51) = 2;
         o.PensionOptions(83) = 0.2, o.PensionOptions(84) = 0.5, o.PensionOptions(85) = 0.9;
         // The three pairs add up to 1 in different ways: 0.3 and 0.7, two halves, and 1 with 0.
         // The last one brings in a rate that carries no weight.
         o.PensionOptions(65) = 0.3, o.PensionOptions(66) = 0.7;
         o.PensionOptions(71) = 0.5, o.PensionOptions(72) = 0.5;
         o.PensionOptions(77) = 1.0, o.PensionOptions(78) = 0.0;
         o.PensionOptions(87) = 0, o.PensionOptions(88) = 1;
       }},
      {"penalty and take-up in one state",
       [](ChainJob& r) {
         JobOptions& o = r.options();
         o.EmploymentOptions(8) = 1, o.EmploymentOptions(12) = 1, o.PolicyParameters(44) = 1;
         // Moves the penalty age from 57 to 58, the earliest pension age, so that both start at
         // the same age.
         r.job.settings.wage_penalty_age = 58;
       }},
      {"penalty and take-up in one state without the take-up decision",
       [](ChainJob& r) {
         r.options().EmploymentOptions(8) = 1, r.options().EmploymentOptions(12) = 1;
         r.job.settings.wage_penalty_age = 58;
       }},
      {"wage discontinuity apart from take-up",
       [](ChainJob& r) {
         r.options().EmploymentOptions(8) = 1, r.options().PolicyParameters(44) = 1;
       }},
      {"pension take-up after the last working age",
       [](ChainJob& r) {
         r.options().PolicyParameters(44) = 1;
         // The first age after the last working age of 60, so take-up begins when work is over.
         r.job.settings.earliest_pension_age = 61;
       }},
      {"pension take-up", [](ChainJob& r) { r.options().PolicyParameters(44) = 1; }},
      {"health, modelled from age 58 on", [](ChainJob& r) { r.model_health(); }},
      {"health at every age",
       [](ChainJob& r) {
         r.model_health();
         // The baseline starts health at 58 through HealthOptions(7); this switch brings it in
         // from the first age, so there is no age at which the dimension appears.
         r.options().HealthOptions(3) = 1;
       }},
      {"health and dlastate",
       [](ChainJob& r) {
         r.model_health();
         // dlastate_outcomes takes a health state at or above HealthOptions(44) as poor, so with 2
         // the second of the two states counts. The out-turn is then 1 below the state pension
         // age, or later if the state was already 1.
         r.options().HealthOptions(4) = 1, r.options().HealthOptions(44) = 2;
       }},
      {"carers",
       [](ChainJob& r) {
         JobOptions& o = r.options();
         o.HealthOptions(5) = 1, o.HealthOptions(25) = 2, o.HealthOptions(28) = 2;
         o.ModelOptions(18) = 1;  // the carer stage reads the next number of adults
         o.HealthOptions(46) = 0.01, o.HealthOptions(58) = -1.0, o.HealthOptions(50) = 0.2;
       }},
      {"couples and children, a group born at 59",
       [](ChainJob& r) {
         JobOptions& o = r.options();
         o.ModelOptions(18) = o.ModelOptions(19) = 1, o.DemographicOptions(1) = 62;
         o.DemographicOptions(8) = 1, o.DemographicOptions(9) = 59;
       }},
      {"children with disability",
       [](ChainJob& r) {
         JobOptions& o = r.options();
         o.ModelOptions(18) = o.ModelOptions(19) = 1;
         o.DemographicOptions(8) = 1, o.DemographicOptions(9) = 59;
         o.HealthOptions(6) = 1, o.HealthOptions(29) = 0.1;
       }},
      {"education",
       [](ChainJob& r) {
         JobOptions& o = r.options();
         // Category 2 is the graduate one that education_outcomes reads. Away from a student
         // transition age a doubled cell of education 1 loses the weight of its copies and one of
         // education 2 that of its first rows, so one half carries the weight in both cases.
         o.ModelOptions(62) = 1, o.EducationOptions(1) = 2, o.EducationOptions(2) = 1;
       }},
      {"training after the training age",
       [](ChainJob& r) {
         r.options().ModelOptions(64) = 1, r.options().EducationOptions(22) = 50;
         r.options().ModelOptions(28) = 1;
       }},
      {"self-employment and the public sector",
       [](ChainJob& r) {
         r.options().SelfEmploymentOptions(1) = 1, r.options().EmploymentOptions(7) = 1;
       }},
      {"wage offers of both adults",
       [](ChainJob& r) {
         JobOptions& o = r.options();
         o.EmploymentOptions(3) = o.EmploymentOptions(4) = 1, o.ModelOptions(18) = 1;
       }},
      {"wage offer with its switch at 0.3, below the adults and self-employment",
       [](ChainJob& r) {
         r.options().EmploymentOptions(3) = 0.3, r.options().ModelOptions(18) = 1;
         r.options().SelfEmploymentOptions(1) = 1;
       }},
      {"wage offer with its switch at 0.3 above the training dimension",
       [](ChainJob& r) {
         // Puts a decoded dimension below the wage offer, the case in which the cells of an age
         // don't follow one another in the point numbering.
         r.options().EmploymentOptions(3) = 0.3, r.options().ModelOptions(64) = 1;
         r.options().EducationOptions(22) = 50;
       }},
      {"three birth cohorts with quasi-hyperbolic discounting",
       [](ChainJob& r) {
         r.options().SimulationFrameOptions(12) = 3, r.options().ModelOptions(49) = 1;
         // The number of cohorts stands both in the options and in the job's settings, and the two
         // must agree.
         r.job.settings.birth_cohort_count = 3;
       }},
  };
  // A new ChainJob for each combination keeps the options of one from reaching the next.
  for (const Combination& combo : combos) {
    SCOPED_TRACE(combo.name);
    ChainJob run;
    combo.set(run);
    run.build();
    expect_sound_chain(run);
  }
}

TEST(ExpectationChain, StatesKeptAboveTheLastWorkingAge) {
  // Ages 61 to 63 lie above the last working age 60.
  using C = GridCandidate;
  // Each case builds a whole grid and asks about one dimension at one age. Several come in pairs
  // around a limit, such as pension rights present at 62 and gone at 63, so that a limit moved by
  // one age is noticed.
  const struct {
    const char* name;
    std::function<void(ChainJob&)> set;
    C candidate;
    int age;
    bool present;
  } cases[] = {
      {"an occupational pot without annuity keeps its dimension",
       [](ChainJob& r) { r.options().ModelOptions(11) = 1; }, C::kOccupationalPension, 63, true},
      {"pension rights of mode 2 up to the latest take-up age",
       [](ChainJob& r) { r.job.settings.pension_state_mode = 2; }, C::kCp2PensionRights, 62, true},
      {"and not beyond it", [](ChainJob& r) { r.job.settings.pension_state_mode = 2; },
       C::kCp2PensionRights, 63, false},
      {"contribution rates up to the age limit",
       [](ChainJob& r) {
         r.options().PensionOptions(14) = 1, r.options().PensionOptions(51) = 2;
       },
       C::kContributionRate, 61, true},
      {"the one state of penalty and take-up at A5 + 1",
       [](ChainJob& r) {
         r.options().EmploymentOptions(8) = r.options().EmploymentOptions(12) = 1;
         r.options().PolicyParameters(44) = 1;
       },
       C::kWageDiscontinuity, 61, true},
      {"and no take-up state of its own after it",
       [](ChainJob& r) {
         r.options().EmploymentOptions(8) = r.options().EmploymentOptions(12) = 1;
         r.options().PolicyParameters(44) = 1;
       },
       C::kPensionTakeUp, 62, false},
      {"take-up waits for the earliest take-up age",
       [](ChainJob& r) {
         r.options().PolicyParameters(44) = 1;
         r.job.settings.earliest_pension_age = 61;
       },
       C::kPensionTakeUp, 61, false},
      {"take-up after the earliest take-up age",
       [](ChainJob& r) {
         r.options().PolicyParameters(44) = 1;
         r.job.settings.earliest_pension_age = 61;
       },
       C::kPensionTakeUp, 62, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChainJob run;
    c.set(run);
    run.build();
    // The grid counts ages from 1, so 61 becomes 6 and 63 becomes 8. The 56 is the first age from
    // the baseline options and has to change with it.
    const int age_index = c.age - 56 + 1;
    // A position above 0 means that the grid has the dimension at this age.
    EXPECT_EQ(grid_dimension_of(run.grid, c.candidate, age_index) > 0, c.present);
  }
}

TEST(ExpectationChain, GridLookupFindsEveryCellWithEverySwitchAtPointThree) {
  // Every switch at 0.3, between the thresholds of 0.1 and 0.5: the lookup of
  // a unit's state must land on the block the cell state puts the cell at.
  ChainJob run;
  // model_health() isn't called although health switches are set: this test places cells and looks
  // them up but works out no out-turns, so it needs no transition tables.
  JobOptions& o = run.options();
  for (int k : {11, 18, 19, 26, 33, 45, 47, 62}) o.ModelOptions(k) = 0.3;
  for (int k : {3, 4, 7, 8, 12}) o.EmploymentOptions(k) = 0.3;
  for (int k : {3, 4, 5, 6}) o.HealthOptions(k) = 0.3;
  for (int k : {14, 20, 21, 23, 156, 157}) o.PensionOptions(k) = 0.3;
  o.SelfEmploymentOptions(1) = o.SelfEmploymentOptions(3) = 0.3;
  o.EducationOptions(6) = o.PolicyParameters(44) = 0.3;
  o.ExpectationOptions(8) = 1.05, o.ExpectationOptions(9) = 0.1;
  o.DemographicOptions(8) = 1, o.DemographicOptions(9) = 59;
  run.build();
  const GridLookupSettings lookup = grid_lookup_settings(run.job);
  InterpolationScratch scratch;
  int cells_checked = 0;
  for (int age_index = 1; age_index <= run.grid.age_count(); ++age_index) {
    SCOPED_TRACE(age_index);
    AgeExpectations ax;
    AgeAxes axes;
    prepare_age_expectations(run.job, run.settings, run.grid, age_index, ax, axes);
    const int f = static_cast<int>(axes.current.size());
    const std::int64_t points = run.grid.points_per_age(age_index);
    std::vector<double> values(static_cast<std::size_t>(points));
    // The value at a point is the point's own number, so a lookup on a grid point returns which
    // point was found.
    for (std::int64_t r = 1; r <= points; ++r) values[static_cast<std::size_t>(r - 1)] = r;
    const int continuous = continuous_dimensions(ax.layout, false);
    const int offer = ax.channels.wage_offer.dim_now, spouse = ax.channels.spouse_wage_offer.dim_now;
    // Has to pick the same dimensions in the same order as expect_sound_chain, since
    // set_grid_point_state takes the coordinates by position.
    std::vector<int> decoded;
    for (int d = continuous + 1; d <= f; ++d)
      if (d != offer && d != spouse) decoded.push_back(d);
    std::int64_t cells = 1;
    for (int d : decoded) cells *= nint64(axes.current[static_cast<std::size_t>(d - 1)].count);
    const CellStateInputs cell_in{run.job, run.settings, run.derived, axes.current};
    Vec1<double> coords(static_cast<int>(decoded.size()));
    for (std::int64_t cell = 1; cell <= cells; ++cell) {
      std::vector<double> state(static_cast<std::size_t>(f));
      // Starts all axes at their lower value and then replaces the decoded ones. The continuous
      // axes and the wage offers thus stay at their first point, which makes the state that of the
      // cell's first point.
      for (int d = 1; d <= f; ++d) state[static_cast<std::size_t>(d - 1)] = axes.current[d - 1].lower;
      std::int64_t rest = cell - 1;
      for (std::size_t k = 0; k < decoded.size(); ++k) {
        const GridAxisRecord& axis = axes.current[static_cast<std::size_t>(decoded[k] - 1)];
        const std::int64_t count = nint64(axis.count);
        coords(static_cast<int>(k) + 1) = axis.lower + static_cast<double>(rest % count);
        state[static_cast<std::size_t>(decoded[k] - 1)] = coords(static_cast<int>(k) + 1);
        rest /= count;
      }
      set_grid_point_state(cell_in, coords, static_cast<int>(decoded.size()), ax.period,
                           ax.channels, ax.tables, ax.cell);
      double result = 0.0;
      INT_DISGRID(values.data(), static_cast<int>(points), f, axes.current.data(), 0,
                  state.data(), 1, &result, ax.period.age, 0, 0, std::nullopt, lookup, scratch);
      // Offsets count from 0 and point numbers from 1: a cell at offset 16 must give 17. Landing
      // in a neighbouring block would give another number.
      EXPECT_DOUBLE_EQ(result, static_cast<double>(ax.cell.cell_offset + 1)) << "cell " << cell;
      ++cells_checked;
    }
  }
  // One cell per age would give exactly the number of ages. Asking for more makes sure that the
  // switches at 0.3 did produce discrete dimensions, without which the comparison would prove
  // little.
  EXPECT_GT(cells_checked, run.grid.age_count());
}

}  // namespace
