#include "decisions/expectations/decision_split_outturns.h"

#include "decisions/expectations/outcome_stages.h"

void decision_outcome_split(DiscExpFrame& f, const char* stage, DecisionCase c, int live_variants,
                            bool copy_value_a) {
  f.expect_room(2, stage);
  ExpectationTables& t = f.ax.tables;
  Vec1<std::int64_t>& dest = f.ax.work.destination_cell;
  const int n = f.n;
  const auto columns = t.outcome_next_state.extent(2);
  const double keep_one = c == DecisionCase::kFixedAtZero ? 0.0 : 1.0;
  const double keep_zero = c == DecisionCase::kFixedAtOne ? 0.0 : 1.0;
  // The value-1 half reads rows 1..n before any of their weights is cleared.
  for (int i = 1; i <= n; ++i) {
    const int r = n + i;
    for (std::int64_t col = 1; col <= columns; ++col)
      t.outcome_next_state(r, col) = t.outcome_next_state(i, col);
    if (copy_value_a) t.outcome_value_a(r) = t.outcome_value_a(i);
    for (int j = 1; j <= live_variants; ++j)
      t.outcome_probability(r, j, 1) = keep_one * t.outcome_probability(i, j, 1);
    t.outcome_next_state(r, f.d) = 1.0;
    dest(r) = static_cast<std::int64_t>(static_cast<double>(dest(i)) + static_cast<double>(f.s));
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= live_variants; ++j) t.outcome_probability(i, j, 1) *= keep_zero;
    t.outcome_next_state(i, f.d) = 0.0;
  }
  f.n = 2 * n;
  f.dimension_step();
}

// Before the contribution-rate stage only column 1 of set 1 is live.
void pension_take_up_outcomes(DiscExpFrame& f) {
  const OutcomeChannel& take_up = f.ax.channels.pension_take_up;
  const bool open =
      take_up.cell_value == 0 && f.ax.period.age >= f.ax.period.cohort_earliest_pension_age;
  decision_outcome_split(f, "pension_take_up_outcomes",
                         open ? DecisionCase::kPair : fixed_at(take_up.cell_value), 1, false);
}

// After the contribution-rate stage its four review variants are live and
// the participation values travel with the copies; set 2 is filled later
// from set 1 by the labour-market stage.
void wage_discontinuity_outcomes(DiscExpFrame& f) {
  const OutcomeChannel& wd = f.ax.channels.wage_discontinuity;
  const double combined = f.in.job.options.EmploymentOptions(12);
  const bool pair =
      wd.cell_value == 0 &&
      (combined < 0.5 ||
       (combined > 0.5 && f.ax.period.age >= f.ax.period.cohort_earliest_pension_age));
  if (pair) f.ax.outturns.wage_discontinuity_decision_pair = 1;
  const bool rates_move = f.ax.channels.contribution_rate.active_next == 1;
  decision_outcome_split(f, "wage_discontinuity_outcomes",
                         pair ? DecisionCase::kPair : fixed_at(wd.cell_value), rates_move ? 4 : 1,
                         rates_move);
}
