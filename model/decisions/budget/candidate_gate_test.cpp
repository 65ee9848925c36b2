#include "decisions/budget/candidate_gate.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "decisions/budget/decision_test_support.h"

namespace {

// A unit with a deterministic ISA on one node whose decision holds the ISA
// contribution (B) and the risky share (C) after consumption.
struct GatePoint {
  DecisionTestPoint p;
  GatePoint(int flag_a, int flag_b, int flag_c) {
    JobOptions& o = p.t.options();
    o.ModelOptions(47) = 1;
    o.ExpectationOptions(26) = 1.03;
    o.ExpectationOptions(28) = 0.02;
    p.ctx.layout.now.wage = 2, p.ctx.layout.now.isa = 3;
    p.state = {400.0, 1.0, 20.0};
    p.prepare();
    p.work.int_state(int_slot::kFlagA) = flag_a;
    p.work.int_state(int_slot::kFlagB) = flag_b;
    p.work.int_state(int_slot::kFlagC) = flag_c;
  }
  int trial(const std::vector<double>& x, int first_call, double& lower, double& upper) {
    int status = -1;
    evaluate_candidate_decision(p.ctx, static_cast<int>(x.size()), x, lower, upper, p.work,
                                first_call, status);
    return status;
  }
  int trial(const std::vector<double>& x, int first_call = 0) {
    double lower = -7.0, upper = -7.0;  // scratch, as the optimiser's objective passes
    return trial(x, first_call, lower, upper);
  }
};

TEST(CandidateGate, ComponentChangeToleranceIsRelative) {
  const double tol = 0x1p-26;
  struct Case {
    double trial, stored;
    bool changed;
  };
  const Case cases[] = {
      {0.0, 0.0, false},
      {1.0 + 0.9 * 2.0 * tol, 1.0, false},
      {1.0 + 1.1 * 2.0 * tol, 1.0, true},
      {0.5e-10 * tol, 0.0, false},  // below the absolute floor of 1e-10
      {2e-10 * tol, 0.0, true},
      {-0.3, 0.3, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(component_changed(c.trial, c.stored), c.changed) << c.trial << " vs " << c.stored;
}

// The outcome evaluation runs on a first call and whenever a chosen component
// moved beyond the tolerance, at its packed position; otherwise the last one
// is reused.
TEST(CandidateGate, RunsTheOutcomeEvaluationOnlyWhenAComponentMoved) {
  struct Step {
    std::vector<double> x;
    int first_call;
    long evaluations, reused;
  };
  struct Case {
    const char* name;
    int a, b, c;
    std::vector<Step> steps;
  };
  const double tiny = 1e-12;
  const Case cases[] = {
      {"B and C",
       0,
       1,
       1,
       {{{50.0, 5.0, 0.2}, 1, 1, 0},
        {{60.0, 5.0, 0.2}, 0, 1, 1},          // consumption only
        {{60.0, 5.0 + tiny, 0.2}, 0, 1, 2},   // B within the tolerance
        {{60.0, 6.0, 0.2}, 0, 2, 2},          // B moved
        {{60.0, 6.0, 0.3}, 0, 3, 2},          // C moved
        {{70.0, 6.0, 0.3}, 0, 3, 3},
        {{70.0, 6.0, 0.3}, 1, 4, 3}}},        // a first call always evaluates
      {"C alone sits at position 2",
       0,
       0,
       1,
       {{{50.0, 0.2}, 1, 1, 0},
        {{55.0, 0.2}, 0, 1, 1},
        {{55.0, 0.2 + tiny}, 0, 1, 2},
        {{55.0, 0.4}, 0, 2, 2}}},
  };
  for (const Case& c : cases) {
    GatePoint g(c.a, c.b, c.c);
    int step = 0;
    for (const Step& s : c.steps) {
      ++step;
      EXPECT_EQ(g.trial(s.x, s.first_call), 0) << c.name << " step " << step;
      EXPECT_EQ(g.p.work.gate.evaluations, s.evaluations) << c.name << " step " << step;
      EXPECT_EQ(g.p.work.gate.reused, s.reused) << c.name << " step " << step;
    }
  }
}

// After a larger ISA contribution lowered the consumption bound, a trial that
// moves consumption alone is held to the lowered bound, not passed as
// feasible, although the caller's bounds are scratch.
TEST(CandidateGate, AConsumptionOnlyTrialIsHeldToTheBoundsOfTheLastEvaluation) {
  GatePoint g(0, 1, 0);
  double lower = 0.0, upper = 1e10;
  ASSERT_EQ(g.trial({1.0, 0.0}, 1, lower, upper), 0);
  const double generous = upper;
  EXPECT_EQ(lower, kConsumptionLowerBound);
  ASSERT_EQ(g.trial({1.0, 100.0}, 0, lower, upper), 0);
  const double lowered = upper;
  ASSERT_LT(lowered + 1.0, generous);
  ASSERT_GT(lowered, 1.0);
  EXPECT_EQ(g.p.work.gate.evaluations, 2);

  struct Case {
    double consumption;
    int status;
  };
  const Case cases[] = {
      {0.5 * (lowered + generous), kConsumptionInfeasible},  // fits the old bound only
      {lowered + 2e-5, kConsumptionInfeasible},
      {lowered + 0.5e-5, 0},  // within the margin
      {lowered - 1.0, 0},
      {kConsumptionLowerBound - 0.5e-5, 0},
      {kConsumptionLowerBound - 2e-5, kConsumptionInfeasible},
  };
  for (const Case& c : cases) {
    double l = -7.0, u = -7.0;
    EXPECT_EQ(g.trial({c.consumption, 100.0}, 0, l, u), c.status) << c.consumption;
    EXPECT_EQ(u, lowered);
    EXPECT_EQ(l, kConsumptionLowerBound);
  }
  EXPECT_EQ(g.p.work.gate.evaluations, 2);
  // Back at the small contribution the generous bound holds again.
  EXPECT_EQ(g.trial({0.5 * (lowered + generous), 0.0}), 0);
  EXPECT_EQ(g.p.work.gate.evaluations, 3);
}

// The bounds the gate reports are those of the stored points: the upper one
// spends the resources of the poorest counted point exactly.
TEST(CandidateGate, TheUpperBoundIsTheSmallestAffordableConsumptionOfTheStoredPoints) {
  GatePoint g(0, 1, 1);
  double lower = 0.0, upper = 0.0;
  ASSERT_EQ(g.trial({1.0, 20.0, 0.5}, 1, lower, upper), 0);
  const DecisionWork& w = g.p.work;
  const int M = g.p.ctx.run.max_points, K = w.int_state(int_slot::kPointCount);
  ASSERT_GT(K, 1);
  const JobOptions& o = g.p.t.options();
  const double d = spending_deflator(o.IndirectTaxParameters(2), g.p.ctx.period.years_since_base);
  const double floor = o.schedules.column11(g.p.ctx.period.period + 1);
  double smallest = 1e300;
  for (int j = 1; j <= K; ++j) {
    auto at = [&](int block) { return w.real_state(real_slot::kPoints + block * M + j - 1); };
    if (at(0) <= 1e-9) continue;
    const PointBudget b{at(5) + at(1) - floor, at(2), at(3), at(4)};
    const double x = affordable_consumption(b, d).consumption;
    smallest = std::min(smallest, x);
    const double s = x + b.committed_costs;
    EXPECT_GE(s * (1.0 + b.tax_intercept + b.tax_slope * d * s), b.resources * (1 - 1e-12));
  }
  EXPECT_EQ(upper, smallest);
}

// A decision the outcome evaluation refused stays refused on the trials that
// move consumption alone (it is not passed as feasible on the old outcome).
TEST(CandidateGate, ARefusedOutcomeIsReportedAgainForConsumptionOnlyTrials) {
  GatePoint g(0, 1, 0);
  ASSERT_EQ(g.trial({1.0, 0.0}, 1), 0);
  g.p.work.gate.outcome_status = 2;  // as the take-up timing test leaves it
  EXPECT_EQ(g.trial({2.0, 0.0}), 2);
  EXPECT_EQ(g.p.work.gate.reused, 1);
  EXPECT_EQ(g.trial({2.0, 5.0}), 0);  // a moved component evaluates afresh
  EXPECT_EQ(g.p.work.gate.outcome_status, 0);
}

TEST(CandidateGate, ATrialBeforeTheFirstCallStops) {
  GatePoint g(0, 1, 0);
  try {
    g.trial({1.0, 0.0}, 0);
    ADD_FAILURE() << "no stop";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("before the first evaluation"), std::string::npos);
  }
}

}  // namespace
