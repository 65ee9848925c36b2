/*
 * Checks that restoring cached blocks gives exactly what computing them afresh gives. Each test
 * keeps one point alive through 40 random changes of the decision, passing only the change flags,
 * and after each change builds a second point that evaluates the same decision as a first call.
 * The first test compares what the blocks leave in the evaluation; the second adds private
 * pensions and also compares the stored expectation points. Both run with and without shocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "decisions/budget/decision_phases.h"
#include "decisions/budget/decision_test_support.h"

namespace {

// Units whose evaluation exercises every cache: a self-employed unit with a
// business-wealth shock and a stochastic ISA (all nodes open in the household
// block), and a unit with a deterministic ISA on one node.
void make_unit(DecisionTestPoint& p, bool shocks) {
  JobOptions& o = p.t.options();
  o.ModelOptions(47) = 1;
  o.ExpectationOptions(26) = 1.03;
  o.ExpectationOptions(27) = shocks ? 0.1 : 0.0;
  o.ExpectationOptions(28) = 0.02;
  // Blends of the balances over expected numbers of adults.
  o.ExpectationOptions(18) = o.ExpectationOptions(22) = o.ExpectationOptions(31) = 0.5;
  o.SelfEmploymentOptions(3) = 1, o.SelfEmploymentOptions(5) = 1;
  o.SelfEmploymentOptions(6) = 0.1, o.SelfEmploymentOptions(8) = 0.05;
  o.SelfEmploymentOptions(9) = 0.2;
  p.ctx.cell.self_employed = shocks ? 1 : 0;
  // Positions count from 1 with wealth first, so these three point at 1.0, 10.0 and 2.0 in the
  // state below; layout and state have to change together.
  p.ctx.layout.now.business = 2, p.ctx.layout.now.wage = 3, p.ctx.layout.now.isa = 4;
  p.ctx.layout.upper_business = 50.0;
  p.state = {4.0, 1.0, 10.0, 2.0};
}

struct Trial {
  double a, b, c;
};

// Evaluates one decision with all three choice flags on, so a, b and c follow element 0 of the
// choices, which stays 0.
void run_trial(DecisionTestPoint& p, const Trial& t, int first_call, int changed_a,
               int changed_b) {
  Vec1<std::int32_t>& is = p.work.int_state;
  is(int_slot::kFlagA) = is(int_slot::kFlagB) = is(int_slot::kFlagC) = 1;
  const double choices[4] = {0.0, t.a, t.b, t.c};
  int status = 0;
  // The change flag for c is passed as 0 even when c has moved, as `EXPECTATIONS_ADJUST` ignores
  // that argument.
  EXPECTATIONS_ADJUST(p.ctx, 4, choices, p.work, first_call, changed_a, changed_b, 0, status);
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(status, 0);
}

// What the blocks leave for the phases that follow, compared bitwise.
void expect_same_blocks(const DecisionEvaluation& got, const DecisionEvaluation& want, int n) {
  // Equality is exact, and nodes up to n are compared even where fewer are in use. The vectors run
  // through the ISA return, leaving out the four budget results.
  EXPECT_EQ(got.nodes_in_use, want.nodes_in_use);
  for (int vec = 0; vec <= kIsaReturnNodes; ++vec)
    for (int i = 1; i <= n; ++i)
      EXPECT_EQ(got.node[vec][i], want.node[vec][i]) << "vector " << vec << " node " << i;
  // A double added to one of the caches is checked only if it is listed here; the integer fields
  // need their own lines below.
  const double DecisionEvaluation::*scalars[] = {
      &DecisionEvaluation::A,        &DecisionEvaluation::B,
      &DecisionEvaluation::C,        &DecisionEvaluation::op_cap,
      &DecisionEvaluation::pp_cap,   &DecisionEvaluation::training_cost1,
      &DecisionEvaluation::training_cost2, &DecisionEvaluation::k0,
      &DecisionEvaluation::k1,       &DecisionEvaluation::k2,
      &DecisionEvaluation::wage_rate1, &DecisionEvaluation::earnings1,
      &DecisionEvaluation::earnings2, &DecisionEvaluation::unit_earnings,
      &DecisionEvaluation::relative_hours, &DecisionEvaluation::insurance_credit,
      &DecisionEvaluation::pension_income, &DecisionEvaluation::state_pension_income,
      &DecisionEvaluation::isa_at_entry, &DecisionEvaluation::isa_entry_cost};
  for (const auto member : scalars) EXPECT_EQ(got.*member, want.*member);
  EXPECT_EQ(got.annuity_option, want.annuity_option);
  EXPECT_EQ(got.in_payment_now, want.in_payment_now);
  EXPECT_EQ(got.stochastic_isa, want.stochastic_isa);
}

TEST(EvaluationCaches, RestoringGivesWhatRecomputingGivesOverRandomDecisions) {
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  for (const bool shocks : {true, false}) {
    SCOPED_TRACE(shocks ? "with shocks" : "without shocks");
    DecisionTestPoint cached;
    make_unit(cached, shocks);
    cached.prepare();
    Trial t{0.05, 0.5, 0.3};
    // The first call fills all three caches; every later trial on this point passes 0 and depends
    // on them.
    run_trial(cached, t, 1, 0, 0);
    for (int trial = 0; trial < 40; ++trial) {
      const int what = static_cast<int>(rng() % 4);  // A, B, C or A and B
      // A draw of 3 sets both flags. A draw of 2 sets neither, so all three blocks are restored
      // and only c moves.
      const int changed_a = what == 0 || what == 3, changed_b = what == 1 || what == 3;
      if (changed_a) t.a = 0.1 * share(rng);
      if (changed_b) t.b = 2.0 * share(rng) - 0.5;
      // c also moves in about half of the other trials, unannounced by any flag, so a cached
      // result that depended on c would show up as a mismatch.
      if (what == 2 || rng() % 2) t.c = share(rng);
      run_trial(cached, t, 0, changed_a, changed_b);

      DecisionTestPoint fresh;
      make_unit(fresh, shocks);
      fresh.prepare();
      run_trial(fresh, t, 1, 0, 0);
      SCOPED_TRACE(trial);
      expect_same_blocks(cached.work.ev, fresh.work.ev, 3);
    }
  }
}

// A unit with both private pots and an ISA whose next-age state holds
// wealth, wage, the two pots, the ISA and one discrete position; with shocks
// the pots draw their returns per node.
void make_pension_unit(DecisionTestPoint& p, bool shocks) {
  // Starts from the common unit, then extends the layout and replaces its state with one of six
  // positions, op 30.0 and pp 20.0 being the last two.
  make_unit(p, shocks);
  JobOptions& o = p.t.options();
  o.ModelOptions(11) = 1, o.ModelOptions(26) = 1, o.PensionOptions(156) = 1;
  o.PensionOptions(32) = 100, o.PensionOptions(33) = 1000, o.PensionOptions(29) = 75;
  o.PensionOptions(171) = 100, o.PensionOptions(172) = 300;
  o.PensionOptions(174) = 0.05, o.PensionOptions(178) = 0.03, o.PensionOptions(180) = 0.03;
  o.PensionOptions(181) = shocks ? 1 : 0, o.PensionOptions(182) = 0.15;
  o.PensionOptions(15) = shocks ? 1 : 0, o.PensionOptions(36) = 0.02, o.PensionOptions(37) = 0.1;
  DecisionLayout& L = p.ctx.layout;
  L.now.op = 5, L.now.pp = 6;
  L.upper_op = L.upper_pp = 1e4;
  L.next_count = 6;
  L.next.op = 3, L.next.pp = 4, L.next.isa = 5;
  p.next_state.resize(2, 6);
  p.next_state(2, 6) = 1.0;
  p.state = {4.0, 1.0, 10.0, 2.0, 30.0, 20.0};
}

void prepare_pension_unit(DecisionTestPoint& p) {
  p.prepare();
  // Both slots feed the evaluation, so the cached and the fresh point must get the same values.
  p.work.int_state(int_slot::kContributionRegime) = 1;
  p.work.real_state(real_slot::kCompanionRate) = 0.03;
}

// The stored points: their count, then every block over the points.
std::vector<double> stored_points(const DecisionTestPoint& p) {
  // Blocks lie M elements apart but only the first n of each are read, so leftovers of an earlier,
  // larger set do not count. With `next_count` 6 there are 11 blocks, the last six being the state
  // positions.
  const int n = p.work.int_state(int_slot::kPointCount), M = p.ctx.run.max_points;
  std::vector<double> out{static_cast<double>(n)};
  for (int block = 0; block < 5 + p.ctx.layout.next_count; ++block)
    for (int point = 1; point <= n; ++point)
      out.push_back(p.work.real_state(real_slot::kPoints + block * M + point - 1));
  for (int o = 1; o <= p.ctx.outturns.count; ++o)
    out.push_back(p.work.int_state(int_slot::kPointsPerOutturn + o - 1));
  return out;
}

TEST(EvaluationCaches, PartialEvaluationStoresWhatAFreshFullEvaluationStores) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  for (const bool shocks : {true, false}) {
    SCOPED_TRACE(shocks ? "with shocks" : "without shocks");
    DecisionTestPoint cached;
    make_pension_unit(cached, shocks);
    prepare_pension_unit(cached);
    Trial t{0.05, 0.5, 0.0};
    run_trial(cached, t, 1, 0, 0);
    int partial = 0;
    for (int trial = 0; trial < 40; ++trial) {
      const int what = static_cast<int>(rng() % 4);
      const int changed_a = what == 0 || what == 3, changed_b = what == 1 || what == 3;
      if (changed_a) t.a = 0.1 * share(rng);
      if (changed_b) t.b = 2.0 * share(rng) - 0.5;
      // The risky share moves now and then, and is 0 at times (one node).
      if (what == 2) t.c = rng() % 3 == 0 ? 0.0 : share(rng);
      run_trial(cached, t, 0, changed_a, changed_b);
      // Counts the trials that did not rebuild the points in full.
      partial += cached.work.ev.full == 0;

      DecisionTestPoint fresh;
      make_pension_unit(fresh, shocks);
      prepare_pension_unit(fresh);
      run_trial(fresh, t, 1, 0, 0);
      SCOPED_TRACE(trial);
      EXPECT_EQ(stored_points(cached), stored_points(fresh));
      expect_same_blocks(cached.work.ev, fresh.work.ev, 3);
    }
    // Guards against a test that passes without using the partial path: over 10 of the 40 trials
    // must take it, with shocks and without.
    EXPECT_GT(partial, 10);
  }
}

}  // namespace
