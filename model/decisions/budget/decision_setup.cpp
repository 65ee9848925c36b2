/*
 * Prepares the work buffer for evaluating one candidate decision at a grid point. The checks on
 * buffer sizes, node count, state count and number of choices come first, before the evaluation
 * record is touched. Then the state is copied out, stored figures are gathered into the record,
 * the packed choices are unpacked into A, B and C, and the node vectors are reset. Results leave
 * only through the DecisionWork argument; the context is read and not changed.
 */
#include <algorithm>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/decision_phases.h"

namespace {

// The buffer must hold the cell's layout: (5 + D) M + 1500 reals of stored
// points, 300 + O integers, M points of D positions. A buffer not reserved
// for the cell would be written past its end.
void check_work_sizes(const DecisionContext& ctx, const DecisionWork& w) {
  const int M = ctx.run.max_points, D = ctx.layout.next_count, O = ctx.outturns.count;
  // Room for one position is required even when the layout has none, hence the maximum with 1.
  // With 54 points of 3 positions, the stored points need (5 + 3) x 54 = 432 reals from kPoints
  // on.
  const bool fits = w.real_state.size() >= real_slot::kPoints - 1 + (5 + std::max(D, 1)) * M &&
                    w.int_state.size() >= int_slot::kPointsPerOutturn - 1 + O &&
                    w.points.extent(1) >= M && w.point_state.extent(1) >= M &&
                    w.point_state.extent(2) >= std::max(D, 1) &&
                    w.state_copy.size() >= w.int_state(int_slot::kStateCount) &&
                    w.tax_outputs.size() >= ctx.job.settings.tax_output_count &&
                    w.tax_inputs.size() >= 119;
  if (!fits)
    internal_error(format("decision work buffer of %lld integers and %lld reals is too small for "
                          "%d points of %d positions and %d out-turns",
                          static_cast<long long>(w.int_state.size()),
                          static_cast<long long>(w.real_state.size()), M, D, O));
}

}  // namespace

void set_up_decision(const DecisionContext& ctx, int n_choices, std::span<const double> choices,
                     DecisionWork& w) {
  check_work_sizes(ctx, w);
  Vec1<std::int32_t>& is = w.int_state;
  Vec1<double>& rs = w.real_state;
  const int n = ctx.quadrature.node_count;
  if (n < 1 || n > kMaxEvaluationNodes)
    internal_error(format("decision evaluation given %d quadrature nodes; the work layout holds "
                          "1 to %d",
                          n, kMaxEvaluationNodes));
  const int v = is(int_slot::kStateCount);
  // The last state value sits at kState + v - 1 and must not pass element 30 or the end of the
  // array. A count of zero is accepted and copies nothing.
  if (v < 0 || v + real_slot::kState - 1 > std::min<std::int64_t>(rs.size(), 30))
    internal_error(format("decision evaluation given %d state values, which do not fit before "
                          "element 31 of the real state",
                          v));
  // A component is chosen only when its flag is exactly 1. Flags 1, 0, 1 give two chosen
  // components, so three choices are expected: consumption, A and C. A longer span is accepted and
  // its tail ignored.
  const int chosen = (is(int_slot::kFlagA) == 1) + (is(int_slot::kFlagB) == 1) +
                     (is(int_slot::kFlagC) == 1);
  if (n_choices != 1 + chosen || static_cast<int>(choices.size()) < n_choices)
    internal_error(format("decision evaluation given %d choices for %d chosen components",
                          n_choices, chosen));

  // Step 2: the grid point's state.
  for (int p = 1; p <= v; ++p) w.state_copy(p) = rs(real_slot::kState + p - 1);

  // Step 3: the option combination and the graduate flag of the shares.
  DecisionEvaluation& ev = w.ev;
  const JobOptions& o = ctx.job.options;
  ev.companion_rate = rs(real_slot::kCompanionRate);
  ev.training_state = rs(real_slot::kTrainingState);
  ev.hours = rs(real_slot::kHours);
  ev.earnings_factor1 = rs(real_slot::kEarningsFactor1);
  ev.earnings_factor2 = rs(real_slot::kEarningsFactor2);
  ev.training_share = rs(real_slot::kTrainingShare);
  // The options are stored as reals, so switches are tested against 0.5 and the education
  // threshold is rounded before the comparison.
  ev.graduate = o.ModelOptions(62) >= 0.5 &&
                        ctx.cell.education_type >= nint(o.EducationOptions(1)) &&
                        o.EducationOptions(2) >= 0.5
                    ? 1
                    : 0;

  // Step 4: the components, packed A, B, C after consumption.
  auto c = [&](int k) { return choices[static_cast<std::size_t>(k - 1)]; };
  // k is the position of the last choice taken, with consumption at 1. If only B and C are chosen,
  // B comes from choice 2 and C from choice 3. Each chosen value is also written back to the same
  // position of the real state, while an unchosen one is read from its fixed slot.
  int k = 1;
  if (is(int_slot::kFlagA) == 1) {
    k = 2;
    ev.A = c(2);
    rs(2) = ev.A;
  } else {
    ev.A = rs(real_slot::kFixedA);
  }
  if (is(int_slot::kFlagB) == 1) {
    k += 1;
    ev.B = c(k);
    rs(k) = ev.B;
  } else {
    ev.B = rs(real_slot::kFixedB);
  }
  // C is the last component, so k need not advance after it.
  if (is(int_slot::kFlagC) == 1) {
    ev.C = c(k + 1);
    rs(k + 1) = ev.C;
  } else {
    ev.C = rs(real_slot::kFixedC);
  }

  // Step 5: the node vectors start cleared, with one node of weight 1.
  for (int vec = kWealthNodes; vec < kNodeVectorCount; ++vec)
    std::fill(std::begin(ev.node[vec]), std::end(ev.node[vec]), 0.0);
  // Every weight is set to 1, though only one node is in use. This has to follow the clearing
  // loop, which would zero the weights if their vector lies in its range.
  std::fill(std::begin(ev.node[kNodeWeight]), std::end(ev.node[kNodeWeight]), 1.0);
  ev.nodes_in_use = 1;
  ev.tax_calls = 0;
}
