/*
 * Applies one period's return to business wealth and to the ISA balance, in place on the node
 * vectors. A random return widens the evaluation from one node to the whole quadrature through
 * open_node_dimension. Once open, the nodes are shared: a second shock uses the same ones instead
 * of forming a product grid.
 */
#include <algorithm>
#include <cmath>

#include "core/nint.h"
#include "decisions/budget/decision_phases.h"

void open_node_dimension(const DecisionContext& ctx, DecisionEvaluation& ev,
                         std::initializer_list<NodeVector> per_node) {
  const int n = ctx.quadrature.node_count;
  // Already open nodes must be left alone, since copying node 1 over them would erase an earlier
  // shock.
  if (n < 2 || ev.nodes_in_use >= n) return;
  for (int i = 1; i <= n; ++i) ev.node[kNodeWeight][i] = ctx.quadrature.weights[i];
  for (int vec = kWealthNodes; vec < kNodeVectorCount; ++vec) {
    // The caller has already filled these vectors at every node; the others hold a value at node 1
    // only.
    if (std::find(per_node.begin(), per_node.end(), vec) != per_node.end()) continue;
    for (int i = 2; i <= n; ++i) ev.node[vec][i] = ev.node[vec][1];
  }
  ev.nodes_in_use = n;
}

void apply_self_employment_shock(const DecisionContext& ctx, DecisionWork& w) {
  const OptionRecord& SE = ctx.job.options.SelfEmploymentOptions;
  if (ctx.cell.self_employed != 1 || !(SE(3) > 0.5)) return;
  DecisionEvaluation& ev = w.ev;
  double* bw = ev.node[kBusinessNodes];
  double v = ev.unit_earnings * SE(6);
  const double s = SE(5) > 0.5 && bw[1] > 0.05 ? SE(9) : 0.0;
  const double g = 1.0 + SE(8);
  if (s > 0.00001) {
    const int n = ctx.quadrature.node_count;
    // Kept apart because the loop overwrites bw[1] in its first pass.
    const double base = bw[1];
    for (int i = 1; i <= n; ++i)
      bw[i] = base * std::exp(std::log(g) - s * s / 2.0 + s * ctx.quadrature.nodes[i]);
    open_node_dimension(ctx, ev, {kBusinessNodes});
  } else {
    bw[1] *= g;
  }
  // One investment for every node, cut so that no node passes the top of the
  // next-age axis; a node already above it is cut to it.
  const double U = ctx.layout.upper_business;
  // v can only shrink here, so one pass is enough for all nodes.
  for (int i = 1; i <= ev.nodes_in_use; ++i)
    if (bw[i] + v > U) v = std::max(0.0, U - bw[i]);
  for (int i = 1; i <= ev.nodes_in_use; ++i) bw[i] = std::min(U, v + bw[i]);
}

void compute_isa_block(const DecisionContext& ctx, DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  const OptionRecord& EO = o.ExpectationOptions;
  DecisionEvaluation& ev = w.ev;
  const int n = ctx.quadrature.node_count;
  std::fill(std::begin(ev.node[kIsaReturnNodes]), std::end(ev.node[kIsaReturnNodes]), 0.0);
  ev.stochastic_isa = 0;
  ev.isa_entry_cost = 0.0;
  ev.isa_at_entry = 0.0;
  if (!(o.ModelOptions(47) > 0.5)) return;
  double* isa = ev.node[kIsaNodes];
  double* gain = ev.node[kIsaReturnNodes];
  const double b = isa[1];
  ev.isa_at_entry = b;
  if (ev.B > 0.00001 && b < 0.00001 && EO(28) > 0.00001) ev.isa_entry_cost = EO(28);
  if (EO(27) < 0.00001 || b < 0.5 || ctx.period.age == nint(o.ModelOptions(7))) {
    for (int i = 1; i <= ev.nodes_in_use; ++i) {
      // The gain is taken before the balance changes, so the contribution earns nothing this
      // period.
      gain[i] = (EO(26) - 1.0) * isa[i];
      isa[i] += gain[i] + ev.B;
    }
    return;
  }
  ev.stochastic_isa = 1;
  const bool open = ev.nodes_in_use >= n;
  for (int i = 1; i <= n; ++i) {
    // While the nodes are closed, isa[2] and beyond hold no valid balance, so node 1's value b is
    // used.
    const double balance = open ? isa[i] : b;
    const double f = std::exp(std::log(EO(26)) + EO(27) * ctx.quadrature.nodes[i]);
    gain[i] = (f - 1.0) * balance;
    isa[i] = balance + gain[i] + ev.B;
  }
  open_node_dimension(ctx, ev, {kIsaNodes, kIsaReturnNodes});
}
