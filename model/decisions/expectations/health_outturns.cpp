// The adults' health at the next age: every out-turn is repeated once per
// health out-turn (a permitted pair of states), weighted by the probability of
// that pair for the out-turn's number of adults at the next age, and given the
// pair's health wage factor.

#include <algorithm>
#include <array>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/expectations/outcome_stages.h"
#include "decisions/expectations/stage_inputs.h"
#include "decisions/expectations/two_outcome_split.h"
#include "numerics/health_pairs.h"
#include "numerics/state_switches.h"

namespace {

struct HealthOutturn {
  int a = 1, b = 1;  // states of adult 1 and adult 2
  int ordinal = 1;   // the pair's coordinate on the next age's health axis
  std::array<double, 2> probability{0.0, 0.0};  // for 1 and for 2 adults
  std::array<double, 2> wage_factor{1.0, 1.0};
};

int health_column_of_age(const JobOptions& o, int age) {
  return age <= nint(o.HealthOptions(7)) ? 1 : 2;
}

// The rows of the permitted pairs of a column, in row order.
std::vector<int> permitted_rows(const Array2<double>& pairs, int column) {
  std::vector<int> rows;
  for (int row = 1; row <= static_cast<int>(pairs.extent(1)); ++row)
    if (pairs(row, column) > 0.5) rows.push_back(row);
  return rows;
}

// The next age's health axis: the permitted pairs of the column that applies
// there; every ordinal the stage writes must be one of its points.
int nearest_next_ordinal(const DiscExpFrame& f, const Array2<double>& pairs, int a, int b) {
  std::int32_t ordinal = 0;
  find_nearest_active_cell(f.in.job, pairs, f.ax.period.age + 1, b, a, ordinal);
  const int column = health_column_of_age(f.in.job.options, f.ax.period.age + 1);
  if (ordinal < 1 || ordinal > static_cast<int>(permitted_rows(pairs, column).size()))
    fatal_stop({format("health_outcomes finds no permitted pair of health states in column %d "
                       "of health_pair_table for age %d",
                       column, f.ax.period.age + 1),
                "check the permitted health pairs of the job and restart"});
  return ordinal;
}

// The blend of the two reference years of a profile for the next year.
double health_wage_factor(const DiscExpFrame& f, int state) {
  const ExpectationSettings& s = f.in.settings;
  const int position = f.ax.period.age - nint(f.in.job.options.ModelOptions(6)) + 2;
  const int year = f.ax.period.year;
  auto column = [&](int c) {
    return derived_table_value(f.in.derived.health_wage_profile, "HealthWageProfile", position,
                               state, c);
  };
  if (year < s.health_profile_first_year) return column(1);
  if (year >= s.health_profile_last_year) return column(2);
  const double w = static_cast<double>(year - s.health_profile_first_year + 1) /
                   (s.health_profile_last_year - s.health_profile_first_year);
  return (1.0 - w) * column(1) + w * column(2);
}

double transition_weight(const DiscExpFrame& f) {
  const ExpectationSettings& s = f.in.settings;
  if (s.health_transition_last_year == s.health_transition_first_year)
    fatal_stop({format("the health transition tables have the same first and last year (%d): "
                       "their two reference columns cannot be blended",
                       s.health_transition_first_year),
                "check the years of the health transition tables and restart"});
  const double w = static_cast<double>(f.ax.period.year - s.health_transition_first_year) /
                   (s.health_transition_last_year - s.health_transition_first_year);
  return std::min(1.0, std::max(0.0, w));
}

// The probability that an adult now in `current` has `next` at the next age
// (conditioned on the current state, or not), times the state's multiplier.
double adult_health_probability(const DiscExpFrame& f, double w, int education, bool conditioned,
                                int current, int next) {
  const ExpectationDerivedTables& d = f.in.derived;
  const int period = f.ax.period.period;
  double p;
  if (conditioned)
    p = (1.0 - w) * derived_table_value(d.health_transition_table, "health_transition_table",
                                        period, next, current, 1, education) +
        w * derived_table_value(d.health_transition_table, "health_transition_table", period, next,
                                current, 2, education);
  else
    p = derived_table_value(d.health_state_table, "health_state_table", period, next, education, 2);
  return p * f.in.job.options.HealthOptions(60 + next);
}

void refuse_unsupported_health(const DiscExpFrame& f, int states) {
  const int multipliers = f.in.job.options.HealthOptions.length() - 60;
  if (states > multipliers)
    fatal_stop({format("health_outcomes has state multipliers (HealthOptions elements 61 to %d) "
                       "for %d health states, but the job has %d",
                       60 + multipliers, multipliers, states),
                "reduce the number of health states (HealthOptions element 1) and restart"});
  required_health_pair_table(f.in.settings);
}

struct HealthOutturnSet {
  std::vector<HealthOutturn> outturns;
  std::array<bool, 2> shareable{true, true};  // the column's probabilities add up to more than 0
};

HealthOutturnSet health_outturns(const DiscExpFrame& f, int count) {
  const JobOptions& o = f.in.job.options;
  const ExpectationSettings& s = f.in.settings;
  const Array2<double>& pairs = *s.health_pair_table;
  const int h = s.health_state_count, age = f.ax.period.age;
  const int emax = nint(o.ModelOptions(5));
  const bool special = o.HealthOptions(43) >= 0.5 && f.ax.channels.newborn_child_group > 0;
  const double adults = f.ax.cell.cell_adults;
  const int a0 = f.ax.cell.cell_health_pair[0], b0 = f.ax.cell.cell_health_pair[1];
  HealthOutturnSet set;
  set.outturns.resize(static_cast<std::size_t>(count));
  std::vector<HealthOutturn>& out = set.outturns;
  if (special) {
    // Out-turn 1 serves the out-turns with one adult, out-turn 2 those with
    // two; a couple's pair stays, a single adult keeps adult 1's state.
    if (count != 2) internal_error("the newborn health case has other than two out-turns");
    for (int k = 1; k <= 2; ++k) {
      HealthOutturn& o_k = out[static_cast<std::size_t>(k - 1)];
      const bool keeps_pair = adults < 1.5 || nint(adults) == k;
      o_k.a = a0;
      o_k.b = keeps_pair ? b0 : 1;
      o_k.ordinal = nearest_next_ordinal(f, pairs, o_k.a, o_k.b);
      o_k.probability = k == 1 ? std::array<double, 2>{1.0, 0.0} : std::array<double, 2>{0.0, 1.0};
    }
  } else {
    const int column = age < nint(o.HealthOptions(7)) ? 1 : 2;
    const std::vector<int> rows = permitted_rows(pairs, column);
    if (static_cast<int>(rows.size()) != count)
      internal_error(
          format("health_outcomes expects %d health out-turns at age %d, column %d "
                 "permits %d pairs",
                 count, age, column, static_cast<int>(rows.size())));
    const double w = transition_weight(f);
    const int education = !state_switch::education(o) ? 1 : nint(f.graduate_gate) + 2;
    const bool cond1 = f.ax.channels.health.active_now == 1, cond2 = cond1 && adults > 1.5;
    for (int k = 1; k <= count; ++k) {
      HealthOutturn& o_k = out[static_cast<std::size_t>(k - 1)];
      const int row = rows[static_cast<std::size_t>(k - 1)];
      o_k.a = (row - 1) % h + 1;
      o_k.b = (row - o_k.a) / h + 1;
      o_k.ordinal = k;
      const double q1 = adult_health_probability(f, w, education, cond1, a0, o_k.a);
      const double q2 = adult_health_probability(f, w, education, cond2, b0, o_k.b);
      o_k.probability = {o_k.b == 1 ? q1 : 0.0, q1 * q2};
    }
    // Each column shares its mass over the pairs; a column without mass has
    // nothing to share and is refused where an out-turn needs it.
    for (std::size_t c = 0; c < 2; ++c) {
      double total = 0.0;
      for (const HealthOutturn& o_k : set.outturns) total += o_k.probability[c];
      set.shareable[c] = total > 0.0;  // false also for a NaN
      if (set.shareable[c])
        for (HealthOutturn& o_k : set.outturns) o_k.probability[c] /= total;
    }
  }
  if (age < emax)
    for (HealthOutturn& o_k : out) {
      const double fa = health_wage_factor(f, o_k.a);
      o_k.wage_factor = {fa, fa * health_wage_factor(f, o_k.b)};
    }
  return set;
}

}  // namespace

void health_outcomes(DiscExpFrame& f) {
  const OutcomeChannels& ch = f.ax.channels;
  const int family = family_column_for_stage(f, "health_outcomes");
  const int count = ch.health.outcome_count;
  refuse_unsupported_health(f, f.in.settings.health_state_count);
  const HealthOutturnSet set = health_outturns(f, count);
  f.expect_room(count, "health_outcomes");

  ExpectationTables& t = f.ax.tables;
  DiscExpWork& w = f.ax.work;
  const int n = f.n;
  const bool wage_factors = f.ax.period.age < nint(f.in.job.options.ModelOptions(5));
  for (int k = count; k >= 1; --k) {  // highest block first: rows 1..n last
    const HealthOutturn& o_k = set.outturns[static_cast<std::size_t>(k - 1)];
    const int first = (k - 1) * n + 1;
    if (k > 1) copy_outturn_rows(f, 1, first, n, SplitCopies{false});
    for (int r = first; r < first + n; ++r) {
      w.destination_cell(r) =
          static_cast<std::int64_t>(static_cast<double>(w.destination_cell(r)) +
                                    static_cast<double>(f.s) * (o_k.ordinal - 1));
      t.outcome_next_state(r, f.d) = o_k.ordinal;
      const int adults = nint(t.outcome_next_state(r, family));
      if (adults != 1 && adults != 2)
        internal_error(
            format("an out-turn of age %d has %d adults at the next age", f.ax.period.age, adults));
      const auto column = static_cast<std::size_t>(adults - 1);
      if (!set.shareable[column])
        fatal_stop({format("health_outcomes: the probabilities of the health pairs for %s at age "
                           "%d have no positive total",
                           adults == 1 ? "a single adult" : "a couple", f.ax.period.age + 1),
                    "check the health transition tables and the permitted health pairs, and "
                    "restart"});
      scale_outturn_weights(t, r, o_k.probability[column]);
      if (wage_factors) t.outcome_wage_factor(r) = o_k.wage_factor[column];
      w.next_health_state(r, 1) = o_k.a;
      w.next_health_state(r, 2) = o_k.b;
    }
  }
  f.n = n * count;
  f.dimension_step();
}
