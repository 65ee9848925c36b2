/*
 * Copies the results of the household, ISA and contribution blocks from the evaluation in `w.ev`
 * to fixed slots of the caller's state arrays and back, so that a later call can skip a block
 * whose decision has not moved. Each store saves the block's scalars, its node count and all nine
 * node vectors as they stood when the block ended. Restores must run in the order household, ISA,
 * contribution, because the last one builds on the node count and ISA vectors that the step before
 * it left.
 */
#include <algorithm>

#include "decisions/budget/decision_phases.h"

namespace {

// The nine node vectors over all n nodes, back to back from element `first`.
void store_node_block(const DecisionContext& ctx, const DecisionEvaluation& ev,
                      Vec1<double>& rs, int first) {
  // All n nodes are written, not just those in use. With n = 3 and `first` = 501, vector 0 fills
  // 501..503 and vector 4 starts at 501 + 4 * 3 = 513. The household and ISA blocks lie 250
  // elements apart, so 9n must not exceed 250.
  const int n = ctx.quadrature.node_count;
  for (int vec = 0; vec < kCachedNodeVectorCount; ++vec)
    for (int i = 1; i <= n; ++i) rs(first + vec * n + i - 1) = ev.node[vec][i];
}

void restore_node_vector(const DecisionContext& ctx, DecisionEvaluation& ev,
                         const Vec1<double>& rs, int first, int vec) {
  const int n = ctx.quadrature.node_count;
  for (int i = 1; i <= n; ++i) ev.node[vec][i] = rs(first + vec * n + i - 1);
}

void restore_node_block(const DecisionContext& ctx, DecisionEvaluation& ev,
                        const Vec1<double>& rs, int first) {
  for (int vec = 0; vec < kCachedNodeVectorCount; ++vec)
    restore_node_vector(ctx, ev, rs, first, vec);
}

}  // namespace

// The slot numbers must match those in `restore_household_cache`; a new household result that
// later phases read needs a slot in both.
void store_household_cache(const DecisionContext& ctx, DecisionWork& w) {
  const DecisionEvaluation& ev = w.ev;
  Vec1<std::int32_t>& is = w.int_state;
  Vec1<double>& rs = w.real_state;
  is(101) = ev.annuity_option;
  is(102) = ev.in_payment_now;
  is(103) = ev.leaving;
  is(104) = ev.nodes_in_use;
  rs(101) = ev.insurance_credit;
  rs(102) = ev.op_cap;
  rs(103) = ev.pp_cap;
  rs(104) = ev.training_cost1;
  rs(105) = ev.training_cost2;
  rs(106) = ev.relative_hours;
  rs(107) = ev.unit_earnings;
  rs(108) = ev.earnings1;
  rs(109) = ev.earnings2;
  rs(110) = ev.wage_rate1;
  rs(111) = ev.pension_income;
  rs(112) = ev.state_pension_income;
  rs(117) = ev.k0;
  rs(118) = ev.k1;
  rs(119) = ev.k2;
  store_node_block(ctx, ev, rs, real_slot::kHouseholdNodes);
}

void restore_household_cache(const DecisionContext& ctx, DecisionWork& w) {
  DecisionEvaluation& ev = w.ev;
  const Vec1<std::int32_t>& is = w.int_state;
  const Vec1<double>& rs = w.real_state;
  ev.annuity_option = is(101);
  ev.in_payment_now = is(102);
  ev.leaving = is(103);
  // Puts the node count back to the household's own, dropping nodes that later blocks of the
  // previous call opened; the ISA and contribution steps then raise it again.
  ev.nodes_in_use = is(104);
  ev.insurance_credit = rs(101);
  ev.op_cap = rs(102);
  ev.pp_cap = rs(103);
  ev.training_cost1 = rs(104);
  ev.training_cost2 = rs(105);
  ev.relative_hours = rs(106);
  ev.unit_earnings = rs(107);
  ev.earnings1 = rs(108);
  ev.earnings2 = rs(109);
  ev.wage_rate1 = rs(110);
  ev.pension_income = rs(111);
  ev.state_pension_income = rs(112);
  ev.k0 = rs(117);
  ev.k1 = rs(118);
  ev.k2 = rs(119);
  restore_node_block(ctx, ev, rs, real_slot::kHouseholdNodes);
}

void store_isa_cache(const DecisionContext& ctx, DecisionWork& w) {
  const DecisionEvaluation& ev = w.ev;
  Vec1<double>& rs = w.real_state;
  w.int_state(111) = ev.stochastic_isa;
  w.int_state(112) = ev.nodes_in_use;
  rs(real_slot::kIsaAtEntry) = ev.isa_at_entry;
  rs(real_slot::kIsaEntryCost) = ev.isa_entry_cost;
  // The returns start at element 136 and the contribution slots at 153, which leaves room for 17
  // nodes.
  for (int i = 1; i <= ctx.quadrature.node_count; ++i)
    rs(real_slot::kIsaReturns + i - 1) = ev.node[kIsaReturnNodes][i];
  store_node_block(ctx, ev, rs, real_slot::kIsaNodes);
}

void restore_isa_cache(const DecisionContext& ctx, DecisionWork& w) {
  DecisionEvaluation& ev = w.ev;
  const Vec1<double>& rs = w.real_state;
  ev.stochastic_isa = w.int_state(111);
  ev.nodes_in_use = w.int_state(112);
  ev.isa_at_entry = rs(real_slot::kIsaAtEntry);
  ev.isa_entry_cost = rs(real_slot::kIsaEntryCost);
  for (int i = 1; i <= ctx.quadrature.node_count; ++i)
    ev.node[kIsaReturnNodes][i] = rs(real_slot::kIsaReturns + i - 1);
  // Replaces the node vectors that the household restore has just set: this copy was taken after
  // the ISA block ran on top of them.
  restore_node_block(ctx, ev, rs, real_slot::kIsaNodes);
}

void store_contribution_cache(const DecisionContext& ctx, DecisionWork& w) {
  const DecisionEvaluation& ev = w.ev;
  Vec1<std::int32_t>& is = w.int_state;
  Vec1<double>& rs = w.real_state;
  is(116) = ev.exclusion;
  is(117) = ev.nodes_in_use;
  is(118) = ev.stochastic_pension;
  is(119) = ev.pp_eligible;
  rs(153) = ev.op_total;
  rs(154) = ev.pp_total;
  rs(real_slot::kStatusChangeCost) = ev.status_change_cost;
  rs(158) = ev.op_employee;
  rs(159) = ev.pp_employee;
  store_node_block(ctx, ev, rs, real_slot::kContributionNodes);
}

void restore_contribution_cache(const DecisionContext& ctx, DecisionWork& w) {
  DecisionEvaluation& ev = w.ev;
  const Vec1<std::int32_t>& is = w.int_state;
  const Vec1<double>& rs = w.real_state;
  const int n = ctx.quadrature.node_count;
  ev.exclusion = is(116);
  ev.pp_eligible = is(119);
  ev.stochastic_pension = is(118);
  ev.op_total = rs(153);
  ev.pp_total = rs(154);
  ev.status_change_cost = rs(real_slot::kStatusChangeCost);
  ev.op_employee = rs(158);
  ev.pp_employee = rs(159);
  const int c = is(117);
  const int first = real_slot::kContributionNodes;
  // The contribution block never changes the ISA vector (or its returns) but
  // by opening the nodes: they keep what the ISA block (or its cache) has
  // just set, since a B changed since the contribution block ran would
  // otherwise come back stale.
  const int isa_nodes = ev.nodes_in_use;
  // The cached vectors can be copied whole if they cover the nodes now in use, or if the pension
  // returns differ by node.
  if (ev.stochastic_pension == 1 || c >= ev.nodes_in_use) {
    for (int vec = 0; vec < kCachedNodeVectorCount; ++vec)
      if (vec != kIsaNodes) restore_node_vector(ctx, ev, rs, first, vec);
  } else {
    // The ISA block now uses more nodes than the cache was stored with, so node 1 stands for all
    // of them. With n = 3, c = 1 and 3 nodes in use, rs(1007) fills nodes 1..3 of `kOpNodes`;
    // vectors outside this list keep their current values.
    for (int vec : {kOpNodes, kPpNodes, kCp2Nodes}) {
      const double value = rs(first + vec * n);
      for (int i = 1; i <= ev.nodes_in_use; ++i) ev.node[vec][i] = value;
    }
  }
  ev.contribution_nodes = c;
  // `isa_nodes` had to be read before this line, or the test below could never hold. With 1 ISA
  // node and c = 3, nodes 2 and 3 take the ISA balance and return of node 1.
  ev.nodes_in_use = std::max(ev.nodes_in_use, c);
  if (isa_nodes < ev.nodes_in_use)
    for (int vec : {kIsaNodes, kIsaReturnNodes})
      for (int i = 2; i <= ev.nodes_in_use; ++i) ev.node[vec][i] = ev.node[vec][1];
}
