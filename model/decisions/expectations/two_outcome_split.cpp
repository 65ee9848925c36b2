/*
 * Duplicates out-turn rows and rescales their weights in place, the two steps by which a stage
 * branches its list. The copying has to come first, since originals and copies both start from the
 * unscaled weights.
 */
#include "decisions/expectations/two_outcome_split.h"

#include "core/nint.h"

void copy_outturn_rows(DiscExpFrame& f, int from, int to, int count, SplitCopies copies) {
  ExpectationTables& t = f.ax.tables;
  DiscExpWork& w = f.ax.work;
  const auto columns = t.outcome_next_state.extent(2);
  const int variants = t.variant_count(), sets = t.probability_set_count();
  const bool value_a = variants == 4;
  const bool wage_factor = copies.health && f.ax.channels.health.active_next == 1 &&
                           f.ax.period.age < nint(f.in.job.options.ModelOptions(5));
  // Rows are copied in ascending order, so with overlapping ranges (from 1, to 3, count 4) row 3
  // would be overwritten before it is read.
  for (int i = 0; i < count; ++i) {
    const int src = from + i, dst = to + i;
    for (int k = 1; k <= sets; ++k)
      for (int j = 1; j <= variants; ++j)
        t.outcome_probability(dst, j, k) = t.outcome_probability(src, j, k);
    for (std::int64_t col = 1; col <= columns; ++col)
      t.outcome_next_state(dst, col) = t.outcome_next_state(src, col);
    w.destination_cell(dst) = w.destination_cell(src);
    if (value_a) t.outcome_value_a(dst) = t.outcome_value_a(src);
    if (copies.health) {
      w.next_health_state(dst, 1) = w.next_health_state(src, 1);
      w.next_health_state(dst, 2) = w.next_health_state(src, 2);
    }
    if (wage_factor) t.outcome_wage_factor(dst) = t.outcome_wage_factor(src);
  }
}

// Calls on the same row compound: a weight of 0.5 scaled by 0.4 and then 0.5 ends at 0.1.
void scale_outturn_weights(ExpectationTables& t, int row, double p) {
  const int variants = t.variant_count(), sets = t.probability_set_count();
  for (int k = 1; k <= sets; ++k)
    for (int j = 1; j <= variants; ++j) t.outcome_probability(row, j, k) *= p;
}
