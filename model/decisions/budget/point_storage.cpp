/*
 * Turns the finished list of next-period points into the flat integer and real state vectors. At
 * the last age the list is replaced by one certain point; below it, the probabilities must sum to
 * one and may be thinned and rescaled. States are checked before they are copied out, so a bad
 * value stops the run first. A full evaluation stores the whole table, while a partial one
 * rewrites the quantities and just the state columns that a change of A or B moves, so the other
 * columns must already be there from a full one.
 */
#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "decisions/budget/outturn_points.h"

namespace {

// The one certain point at the last age: wealth plus the ISA balance of node
// 1, the node-1 results in every entry.
void terminal_point(const DecisionContext& ctx, DecisionWork& w) {
  const DecisionEvaluation& ev = w.ev;
  const int M = ctx.run.max_points, D = ctx.layout.next_count;
  for (int c = 1; c <= D; ++c) w.point_state(1, c) = 0.0;
  for (int p = 1; p <= M; ++p) {
    w.points(p, kPointResources + 1) = ev.node[kResourceNodes][1];
    w.points(p, kPointCommitted + 1) = ev.node[kCommittedNodes][1];
    w.points(p, kPointIntercept + 1) = ev.node[kInterceptNodes][1];
    w.points(p, kPointSlope + 1) = ev.node[kSlopeNodes][1];
  }
  // Point 1 alone is given a probability, which is enough because the caller sets the point count
  // to 1.
  w.points(1, kPointProbability + 1) = 1.0;
}

// A position of 0 or less marks a state that the layout does not have. NaN needs its own test
// because its comparison with the limit is false.
void check_state(const DecisionWork& w, int point_count, int position) {
  if (position <= 0) return;
  for (int p = 1; p <= point_count; ++p) {
    const double v = w.point_state(p, position);
    if (std::isnan(v) || std::abs(v) > 1e10) fatal_stop({"error in XX evaluation"});
  }
}

void store_column(const DecisionContext& ctx, DecisionWork& w, int position) {
  if (position <= 0) return;
  const int M = ctx.run.max_points;
  // The five quantity blocks fill offsets 0 to 5M - 1, so state column 1 starts at 5M; with M =
  // 100, column 2 starts at offset 600.
  const int first = real_slot::kPoints + (4 + position) * M;
  for (int p = 1; p <= M; ++p) w.real_state(first + p - 1) = w.point_state(p, position);
}

}  // namespace

void store_expectation_points(const DecisionContext& ctx, DecisionWork& w, int point_count,
                              int changed_a, int changed_b) {
  const JobOptions& o = ctx.job.options;
  const DecisionEvaluation& ev = w.ev;
  const int M = ctx.run.max_points, D = ctx.layout.next_count;
  const bool terminal = ctx.period.age >= nint(o.ModelOptions(7));
  const bool full = ev.full == 1;
  int n = point_count;
  if (terminal) {
    terminal_point(ctx, w);
    n = 1;
  } else {
    double sum = 0.0;
    for (int p = 1; p <= n; ++p) sum += w.points(p, kPointProbability + 1);
    // The test is negated so that a NaN sum also stops the run.
    if (!(std::abs(sum - 1.0) <= 0.000001))
      fatal_stop({"problem in evaluation of probabilities for expectation"});
    if (o.ExpectationOptions(5) > 0.5 && full) {
      // A tenth of an equal share: with 20 points, those below 0.005 are dropped.
      const double threshold = (1.0 / n) / 10.0;
      double kept = 0.0;
      for (int p = 1; p <= n; ++p) {
        double& prob = w.points(p, kPointProbability + 1);
        if (prob < threshold)
          prob = 0.0;
        else
          kept += prob;
      }
      // Dropped points stay in the list with probability 0, so positions and count hold. The sum
      // check ensures that some point reaches the threshold, which keeps the divisor above zero.
      for (int p = 1; p <= n; ++p) w.points(p, kPointProbability + 1) /= kept;
    }
  }

  const DecisionStatePositions& next = ctx.layout.next;
  // At the last age the one point's wealth holds the ISA balance, which a
  // change of B moves: its whole row is stored on every evaluation.
  const bool every_column = full || terminal;
  if (terminal) {
    w.point_state(1, 1) = ev.node[kWealthNodes][1] + ev.node[kIsaNodes][1];
    check_state(w, 1, 1);
  } else if (full) {
    for (int c = 1; c <= D; ++c) check_state(w, n, c);
  } else {
    if (changed_a == 1) check_state(w, n, next.op), check_state(w, n, next.pp), check_state(w, n, next.cp2);
    if (changed_b == 1) check_state(w, n, next.isa);
  }

  Vec1<std::int32_t>& is = w.int_state;
  Vec1<double>& rs = w.real_state;
  is(int_slot::kPointCount) = n;
  for (int block = 0; block < 5; ++block)
    for (int p = 1; p <= M; ++p) rs(real_slot::kPoints + block * M + p - 1) = w.points(p, block + 1);
  if (every_column) {
    // No out-turn is listed at the last age.
    if (terminal && full)
      for (int o_idx = 1; o_idx <= ctx.outturns.count; ++o_idx)
        is(int_slot::kPointsPerOutturn + o_idx - 1) = 0;
    // Column 1 is stored at the last age even when the layout has no next-period states, since it
    // holds the final wealth.
    for (int c = 1; c <= std::max(D, terminal ? 1 : 0); ++c) store_column(ctx, w, c);
  } else {
    if (changed_a == 1) store_column(ctx, w, next.op), store_column(ctx, w, next.pp), store_column(ctx, w, next.cp2);
    if (changed_b == 1) store_column(ctx, w, next.isa);
  }
}
