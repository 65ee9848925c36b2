/*
 * Adds the family part of a cell's out-turn list: the children of each group at the next age, and
 * whether the household is then single or a couple. Both stages work on rows 1..n of the frame,
 * writing next states, weights and destination rows, and a branching stage appends changed copies
 * of those rows and raises n. The child stage runs from the last group to the first and records
 * each group's stride and dimension. The relationship stage reads these records when a split takes
 * children away, so it has to come after the child stage.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "decisions/expectations/outcome_stages.h"
#include "decisions/expectations/two_outcome_split.h"

namespace {

// The summed probabilities are a divisor below, so a sum near zero would turn rounding noise into
// weights.
constexpr double kLeastFertilityMass = 1e-5;

// The group born at the next age branches on its number of births b = 0..m,
// each block of n out-turns weighted by the normalised fertility probability
// of b births for the cell's adults and children already there.
void newborn_group_outturns(DiscExpFrame& f, int group) {
  const JobOptions& o = f.in.job.options;
  const GridCellState& cell = f.ax.cell;
  // Group g takes its largest number of births from entry 2g + 6 and its time of birth from entry
  // 2g + 7, so group 1 uses entries 8 and 9.
  const int most_births = nint(o.DemographicOptions(2 * group + 6));
  // The cohort value is 0 when the cell has no cohort dimension; column 1 then serves.
  const int cohort = std::max(1, f.ax.channels.cohort.cell_value);
  // State 1 stands for no children, and four or more share state 5.
  const int child_state = std::min(nint(1.0 + cell.cell_children), 5);
  const bool single = cell.cell_adults < 1.5;
  const Array4<double>* table =
      single ? f.in.derived.fertility_single : f.in.derived.fertility_couple;
  const char* name =
      single ? "fertility probabilities of singles" : "fertility probabilities of couples";
  // The floor at 0 keeps a negative option from becoming a huge unsigned size; the sum then stays
  // 0 and the check below stops the run.
  std::vector<double> probability(static_cast<std::size_t>(std::max(most_births + 1, 0)));
  double mass = 0.0;
  for (int b = 0; b <= most_births; ++b) {
    probability[static_cast<std::size_t>(b)] =
        derived_table_value(table, name, group, cohort, child_state, b + 1);
    mass += probability[static_cast<std::size_t>(b)];
  }
  if (!(mass >= kLeastFertilityMass))  // also a NaN, or no births at all
    fatal_stop({"problem in evaluating fertility probabilities",
                "check fertility rates and associated code"});
  // Asked before the first write, since the blocks reach up to row n * (most_births + 1).
  f.expect_room(most_births + 1, "child_group_outcomes");

  // Highest block first, so rows 1..n are overwritten last. Every next-age
  // value is copied with the row: the child groups handled before this one
  // already moved the destination by their children, and their values must
  // stay with it.
  ExpectationTables& t = f.ax.tables;
  Vec1<std::int64_t>& dest = f.ax.work.destination_cell;
  const int n = f.n;
  for (int b = most_births; b >= 0; --b) {
    // Block 0 is the source itself and needs no copy. With n = 3 and two births at most, rows 7..9
    // are filled first, then 4..6, and rows 1..3 change last.
    if (b > 0) copy_outturn_rows(f, 1, b * n + 1, n, SplitCopies{});
    // Probabilities 0.6 and 0.2 have mass 0.8 and become 0.75 and 0.25, so the blocks together
    // carry the weight the source rows had.
    const double weight = probability[static_cast<std::size_t>(b)] / mass;
    for (int row = b * n + 1; row <= b * n + n; ++row) {
      t.outcome_next_state(row, f.d) = b;
      // One more child is one more step along this group's dimension. The sum is formed in double,
      // which is exact for row numbers below 2^53.
      dest(row) =
          static_cast<std::int64_t>(static_cast<double>(dest(row)) + static_cast<double>(f.s) * b);
      t.outcome_probability(row, 1, 1) *= weight;
    }
  }
  f.n = n * (most_births + 1);
}

}  // namespace

// Each group falls into one of three cases: born at the next age, which multiplies the rows; grown
// up, which sets zero children; or carried over with its present number of children.
void child_group_outcomes(DiscExpFrame& f) {
  const JobOptions& o = f.in.job.options;
  const int nk = f.in.settings.child_group_count;
  ExpectationTables& t = f.ax.tables;
  DiscExpWork& w = f.ax.work;
  for (int g = nk; g >= 1; --g) {
    // Saved before the step at the end of the loop, because remove_children_of_split needs them
    // once the frame has moved on.
    w.child_group_stride(g) = f.s;
    w.child_group_dimension(g) = f.d;
    if (g == f.ax.channels.newborn_child_group) {
      // The list grows here, so the groups still to come, those with lower numbers, loop over the
      // larger f.n.
      newborn_group_outturns(f, g);
    } else if (nint(o.DemographicOptions(2 * g + 7) + o.DemographicOptions(6)) <= f.ax.period.age) {
      // Zero children is the first point of the dimension, so the destination stays. With a birth
      // entry of 28 and a leaving entry of 18 this holds from age 46 on.
      for (int i = 1; i <= f.n; ++i) t.outcome_next_state(i, f.d) = 0.0;  // the children have left
    } else {
      const double children = t.child_group_children(g);
      for (int i = 1; i <= f.n; ++i) t.outcome_next_state(i, f.d) = children;
      f.move_destinations(children);
    }
    // Taken in all three cases, since a group that has left still occupies its dimension.
    f.dimension_step();
  }
}

namespace {

// Rate tables of one side of the relationship change: singles forming a
// couple or couples becoming single.
struct RelationshipRates {
  // The education and health rates are used relative to this one, while the two rates by children
  // replace it.
  const Array2<double>* all;
  const Array2<double>* nongraduate;
  const Array2<double>* graduate;
  const Array2<double>* healthy;
  const Array2<double>* unhealthy;
  const Array2<double>* with_children;
  const Array2<double>* without_children;
  const char* side;
};

// Holds the period and the cohort column fixed, so that a caller names only the table and the
// group for the message text.
class RateReader {
 public:
  RateReader(const RelationshipRates& rates, int period, int cohort_column)
      : rates_(rates), period_(period), column_(cohort_column) {}
  double operator()(const Array2<double>* table, const char* group) const {
    const std::string name = std::string(rates_.side) + " rate " + group;
    return derived_table_value(table, name.c_str(), period_, column_);
  }
  const RelationshipRates& rates() const { return rates_; }

 private:
  // A reference only: the rates must outlive the reader, as the local structs in
  // relationship_outcomes do.
  const RelationshipRates& rates_;
  int period_, column_;
};

// The group factors of the rate (education, then health) and the rate itself:
// the probability that the relationship changes.
double change_probability(const DiscExpFrame& f, const RateReader& read, bool single) {
  const JobOptions& o = f.in.job.options;
  const OutcomeChannels& ch = f.ax.channels;
  const GridCellState& cell = f.ax.cell;
  const RelationshipRates& r = read.rates();
  const double all = read(r.all, "of all");
  // Product of relative rates. With an overall rate of 0.10, non-graduates at 0.12 and the healthy
  // at 0.05, x is 1.2 * 0.5 = 0.6; a rate of 0.2 with children then gives 0.12.
  double x = 1.0;
  if (ch.education.active_next != 0 && o.EducationOptions(2) >= 0.5) {
    const bool nongraduate = nint(o.EducationOptions(1)) > ch.education.cell_value;
    // The zero survives the later multiplications. Where the overall rate is 0, the ratios are
    // skipped and x stays as it is, which avoids a division by zero.
    if (nongraduate && single && ch.student.active_next == 1 && o.EducationOptions(101) < 0.5 &&
        ch.student.cell_value > 0)
      x = 0.0;  // current students do not form couples
    else if (all > 0.0)
      x = nongraduate ? read(r.nongraduate, "of non-graduates") / all
                      : read(r.graduate, "of graduates") / all;
  }
  if (ch.health.active_next == 1 && o.HealthOptions(10) > 0.5 && all > 0.0) {
    // The larger state decides, so one partner at or above HealthOptions(11) puts a couple among
    // the unhealthy.
    const int worse = std::max(cell.cell_health_pair[0], cell.cell_health_pair[1]);
    x *= worse < nint(o.HealthOptions(11)) ? read(r.healthy, "of the healthy") / all
                                           : read(r.unhealthy, "of the unhealthy") / all;
  }
  double rate = all;
  if (ch.family.active_next > 1)
    rate = cell.cell_children > 0.5 ? read(r.with_children, "with children")
                                    : read(r.without_children, "without children");
  return x * rate;
}

// The children a couple's share removes when it splits, group 1 first.
void remove_children_of_split(DiscExpFrame& f, int row, double share) {
  Array2<double>& next_state = f.ax.tables.outcome_next_state;
  DiscExpWork& w = f.ax.work;
  const int nk = f.in.settings.child_group_count;
  int total = 0;
  for (int g = 1; g <= nk; ++g) total += nint(next_state(row, w.child_group_dimension(g)));
  // With one child in group 1, two in group 2 and a share of 0.7, k is 2: group 1 loses its child
  // and group 2 one of its two.
  int k = nint(total * share);
  for (int g = 1; g <= nk && k > 0; ++g) {
    double& value = next_state(row, w.child_group_dimension(g));
    // Must be taken before the count is overwritten, because the destination moves back by the
    // children really removed.
    const int taken = std::min(k, nint(value));
    value = std::max(0.0, value - k);
    w.destination_cell(row) -= static_cast<std::int64_t>(taken) * w.child_group_stride(g);
    k -= taken;
  }
}

}  // namespace

void relationship_outcomes(DiscExpFrame& f) {
  const ExpectationDerivedTables& t = f.in.derived;
  const GridCellState& cell = f.ax.cell;
  const OutcomeChannels& ch = f.ax.channels;
  const int column = std::max(1, ch.cohort.cell_value);
  const bool single = cell.cell_adults < 1.5;
  // Probability of being single at the next age, whichever state the cell is in now.
  double p_single = 0.0;
  if (single) {
    const RelationshipRates rates{t.single_to_couple_rate_all,
                                  t.single_to_couple_rate_nongraduate,
                                  t.single_to_couple_rate_graduate,
                                  t.single_to_couple_rate_healthy,
                                  t.single_to_couple_rate_unhealthy,
                                  t.single_to_couple_rate_with_children,
                                  t.single_to_couple_rate_without_children,
                                  "single to couple"};
    p_single = 1.0 - change_probability(f, RateReader(rates, f.ax.period.period, column), true);
  } else {
    const RelationshipRates rates{t.couple_to_single_rate_all,
                                  t.couple_to_single_rate_nongraduate,
                                  t.couple_to_single_rate_graduate,
                                  t.couple_to_single_rate_healthy,
                                  t.couple_to_single_rate_unhealthy,
                                  t.couple_to_single_rate_with_children,
                                  t.couple_to_single_rate_without_children,
                                  "couple to single"};
    const double y = change_probability(f, RateReader(rates, f.ax.period.period, column), false);
    const double end =
        derived_table_value(t.couple_end_rate, "couple end rate", f.ax.period.period, column);
    // A couple ends either through the end rate or, if not, through the group rate: y = 0.1 and
    // end = 0.02 give 0.1 * 0.98 + 0.02 = 0.118.
    p_single = y * (1.0 - end) + end;
  }

  f.expect_room(2, "relationship_outcomes");
  ExpectationTables& tab = f.ax.tables;
  Vec1<std::int64_t>& dest = f.ax.work.destination_cell;
  const int n = f.n, columns = static_cast<int>(tab.outcome_next_state.extent(2));
  for (int i = 1; i <= n; ++i) {
    const int r = n + i;
    for (int col = 1; col <= columns; ++col)
      tab.outcome_next_state(r, col) = tab.outcome_next_state(i, col);
    tab.outcome_next_state(r, f.d) = 2.0;
    // Must come before row i is scaled. A weight of 0.4 with p_single = 0.25 splits into 0.3 for
    // the couple row and 0.1 for the single row.
    tab.outcome_probability(r, 1, 1) = tab.outcome_probability(i, 1, 1) * (1.0 - p_single);
    dest(r) = static_cast<std::int64_t>(static_cast<double>(dest(i)) + static_cast<double>(f.s));
    tab.outcome_next_state(i, f.d) = 1.0;
    tab.outcome_probability(i, 1, 1) *= p_single;
  }
  // Only rows 1..n, the single half, lose children, and only if the cell is a couple now and has
  // some.
  if (!single && ch.family.active_next > 1 && cell.cell_children > 0.5)
    for (int i = 1; i <= n; ++i)
      remove_children_of_split(f, i, f.in.job.options.DemographicOptions(5));
  f.n = 2 * n;
}
