#pragma once
// The step shared by the stages of a channel whose next-age value is 0 or 1:
// the out-turns are doubled, the copies (rows n+1..2n) take value 1 and the
// originals value 0, each weighted by the probability of its value, which a
// stage may compute from what the row already holds (adults, children, next
// health). The copies move one stride along the channel's dimension.

#include "decisions/expectations/disc_exp.h"

// What the copies carry besides the weights, next-age values and destinations.
struct SplitCopies {
  // The next health states and, when the health channel moves before Emax,
  // the out-turns' health wage factors; the labour-market stages carry neither.
  bool health = true;
};

// Rows from..from+count-1 copied to to..to+count-1 (ranges apart): every
// weight column, every next-age value, the destination, the participation
// value when the contribution rate moves, and the health items under `copies`.
void copy_outturn_rows(DiscExpFrame& f, int from, int to, int count, SplitCopies copies);

// Every weight column of out-turn `row` multiplied by p.
void scale_outturn_weights(ExpectationTables& tables, int row, double p);

// p1(row) and p0(row): the probabilities of value 1 and of value 0 of the
// out-turn in `row`, evaluated on the row as copied. Each is the stage's own
// formula, not necessarily one minus the other.
template <typename ProbabilityOfOne, typename ProbabilityOfZero>
void two_outcome_split(DiscExpFrame& f, const char* stage, ProbabilityOfOne&& p1,
                       ProbabilityOfZero&& p0, SplitCopies copies = {}) {
  f.expect_room(2, stage);
  const int n = f.n;
  copy_outturn_rows(f, 1, n + 1, n, copies);
  ExpectationTables& t = f.ax.tables;
  for (int r = n + 1; r <= 2 * n; ++r) {
    t.outcome_next_state(r, f.d) = 1.0;
    scale_outturn_weights(t, r, p1(r));
  }
  for (int r = n + 1; r <= 2 * n; ++r)
    f.ax.work.destination_cell(r) = static_cast<std::int64_t>(
        static_cast<double>(f.ax.work.destination_cell(r)) + static_cast<double>(f.s));
  for (int r = 1; r <= n; ++r) {
    t.outcome_next_state(r, f.d) = 0.0;
    scale_outturn_weights(t, r, p0(r));
  }
  f.n = 2 * n;
  f.dimension_step();
}
