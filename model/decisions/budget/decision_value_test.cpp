#include "decisions/budget/decision_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "decisions/budget/candidate_decision.h"
#include "decisions/budget/decision_test_support.h"
#include "testing/fatal_lines.h"

namespace {

// A grid point of the test fixture valued against a next age whose value is
// linear in wealth and the wage, so that multilinear interpolation is exact:
// V = alpha_i + 0.01 W + 0.5 wage for out-turn i.
struct ValuePoint {
  DecisionTestPoint p;
  ValueFunctionLink link;
  ExpectedNextValues next;
  std::vector<GridAxisRecord> axes;
  GridLookupSettings lookup;
  DecisionValueInputs in;
  DecisionValueScratch scratch;
  const double alpha[2] = {1.0, 3.0};
  double wealth_factor[2] = {1.0, 1.0};

  // variant 0: no quasi-hyperbolic discounting; 1 and 2: ModelOptions 50 of
  // 1 and 2. Table k of the next values is the value above plus k - 1.
  explicit ValuePoint(double gamma, int variant = 0, double forming = 0.0) {
    JobOptions& o = p.t.options();
    if (forming > 0.0) {
      // Out-turn 2 forms a couple; the adult count is the last next-age column.
      o.ModelOptions(18) = 1.0;
      o.ExpectationOptions(19) = forming;
      p.next_state(2, 3) = 2.0;
      wealth_factor[1] = forming;
    }
    o.ModelOptions(1) = gamma;
    o.ModelOptions(2) = 0.95, o.ModelOptions(3) = 0.9;
    o.ModelOptions(8) = 0.5;
    o.ModelOptions(9) = 0.0;
    o.ModelOptions(13) = 0.0;
    o.SolverOptions(1) = 2;  // multilinear
    if (variant > 0) {
      o.ModelOptions(49) = 1.0, o.ModelOptions(50) = variant;
      o.ModelOptions(51) = 0.7, o.ModelOptions(52) = 0.8;
    }
    p.t.job.settings.time_endowment = 1.0;
    p.state = {400.0, 1.0};
    p.ctx.layout.now.wage = 2;
    p.prepare();
    p.work.real_state(real_slot::kLeisure) = 0.5;
    double lower = 0.0, upper = 0.0;
    int status = 0;
    const double start[1] = {1.0};
    evaluate_candidate_decision(p.ctx, 1, start, lower, upper, p.work, 1, status);
    EXPECT_EQ(status, 0);
    // Axes that hold every stored point with room to spare.
    const int K = points();
    for (int col = 1; col <= 2; ++col) {
      double lo = 0.0, hi = 0.0;
      for (int j = 1; j <= K; ++j) {
        lo = std::min(lo, stored(4 + col, j));
        hi = std::max(hi, stored(4 + col, j));
      }
      if (col == 1) lo = std::min(lo, -1000.0), hi += 1000.0;
      axes.push_back({lo - 1.0, hi + 1.0, 3.0, 2.0 / (hi - lo + 2.0)});
    }
    const int P = 9;
    const int members = variant > 0 ? 3 : 1;
    link.values.resize(2 * P, members);
    for (int i = 0; i < 2; ++i)
      for (int k2 = 0; k2 < 3; ++k2)
        for (int k1 = 0; k1 < 3; ++k1) {
          const double w = axes[0].lower + k1 * (axes[0].upper - axes[0].lower) / 2.0;
          const double g = axes[1].lower + k2 * (axes[1].upper - axes[1].lower) / 2.0;
          for (int m = 1; m <= members; ++m)
            link.values(i * P + k2 * 3 + k1 + 1, m) = alpha[i] + 0.01 * w + 0.5 * g + (m - 1);
        }
    Vec1<std::int64_t> destination(2);
    destination(1) = 1, destination(2) = P + 1;
    build_expected_next_values(link, P, destination, 2, variant > 0, next);
    lookup = make_grid_lookup_settings(o, p.t.job.settings, 0, 0);
    in = make_decision_value_inputs(p.ctx, DecisionValueCell{}, &next, axes, &lookup);
  }
  int points() const { return p.work.int_state(int_slot::kPointCount); }
  double stored(int block, int j) const {
    return p.work.real_state(real_slot::kPoints + block * p.ctx.run.max_points + j - 1);
  }
  // The value worked out from the stored blocks, point by point.
  // S over table `member` (log form) for consumption c.
  double hand_sum(double c, int member) const {
    const double cc = std::max(c, 0.001);
    double S = 0.0;
    int j = 0;
    for (int i = 1; i <= 2; ++i)
      for (int m = 0; m < p.work.int_state(int_slot::kPointsPerOutturn + i - 1); ++m) {
        ++j;
        const double s = cc + stored(2, j);
        const double N = stored(5, j) + stored(1, j) - cc - stored(2, j) -
                         s * (stored(4, j) * std::min(in.deflator * s, 50000.0 / 52.0) + stored(3, j));
        const double W = std::max(in.wealth_floor, N);
        S += stored(0, j) * (alpha[i - 1] + 0.01 * W + 0.5 * stored(6, j) + (member - 1));
      }
    return S;
  }
  double hand_value(double c, int skipped = 0) const {
    const double rho = 1.0 - in.preferences.gamma;
    const bool log_form = std::abs(rho) < 0.001;
    const double cc = std::max(c, 0.001);
    const double F = log_form ? std::log(cc) : std::pow(cc, rho);
    double S = 0.0;
    int j = 0;
    for (int i = 1; i <= 2; ++i)
      for (int m = 0; m < p.work.int_state(int_slot::kPointsPerOutturn + i - 1); ++m) {
        ++j;
        const double s = cc + stored(2, j);
        const double N = stored(5, j) + stored(1, j) - cc - stored(2, j) -
                         s * (stored(4, j) * std::min(in.deflator * s, 50000.0 / 52.0) + stored(3, j));
        const double W = std::max(in.wealth_floor, N * wealth_factor[i - 1]);
        const double V = j == skipped ? 1.0 : alpha[i - 1] + 0.01 * W + 0.5 * stored(6, j);
        S += stored(0, j) * (log_form ? V : std::pow(V, rho));
      }
    EXPECT_EQ(j, points());
    return log_form ? F + 0.95 * S : std::pow(F + 0.95 * S, 1.0 / rho);
  }
};

TEST(DecisionValue, InterpolatedContinuationPlusFlowMatchesTheHandValue) {
  for (double gamma : {1.0, 1.0005, 2.0}) {
    ValuePoint v(gamma);
    ASSERT_GT(v.points(), 2);
    for (double c : {-3.0, 0.001, 50.0, 150.0}) {
      const double x[1] = {c};
      const double got = interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, v.scratch);
      EXPECT_NEAR(got, v.hand_value(c), 1e-9 * std::max(1.0, std::abs(got)))
          << "gamma " << gamma << " c " << c;
      EXPECT_EQ(v.p.work.real_state(real_slot::kFurtherValue1), 0.0);
      EXPECT_EQ(v.p.work.real_state(real_slot::kFurtherValue2), 0.0);
    }
  }
}

// A unit whose out-turn forms a couple carries its wealth into the next age
// scaled by the forming factor.
TEST(DecisionValue, ACoupleFormingScalesTheWealthItCarries) {
  ValuePoint v(1.0, 0, 0.5);
  ASSERT_EQ(v.in.adult_column, 3);
  for (double c : {20.0, 80.0}) {
    const double x[1] = {c};
    const double got = interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, v.scratch);
    EXPECT_NEAR(got, v.hand_value(c), 1e-9) << c;
    v.wealth_factor[1] = 1.0;
    EXPECT_GT(std::abs(got - v.hand_value(c)), 0.1) << c;
    v.wealth_factor[1] = 0.5;
  }
}

// A point of probability 1e-9 or less is not interpolated: it keeps V = 1 and
// still enters the sum with its probability.
TEST(DecisionValue, AnImprobablePointKeepsTheValueOne) {
  ValuePoint v(1.0);
  const int j = 2;
  v.p.work.real_state(real_slot::kPoints + j - 1) = 1e-9;
  // Off the grid: it would stop the run if it were interpolated.
  v.p.work.real_state(real_slot::kPoints + 6 * v.p.ctx.run.max_points + j - 1) = 1e6;
  const double x[1] = {20.0};
  const double got = interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, v.scratch);
  EXPECT_NEAR(got, v.hand_value(20.0, j), 1e-9);
}

// Off the next age's grid the lookup stops; a point whose value needs a node
// without a value stops with the dump of the point's states.
TEST(DecisionValue, APointOutsideThePermissibleStatesStops) {
  const double x[1] = {20.0};
  {
    ValuePoint v(1.0);
    v.p.work.real_state(real_slot::kPoints + 6 * v.p.ctx.run.max_points) = 1e6;  // point 1's wage
    EXPECT_EQ(fatal_lines([&] {
                interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, v.scratch);
              }),
              std::vector<std::string>{"error in interpolation routine - point outside grids 1"});
  }
  {
    ValuePoint v(1.0);
    for (std::int64_t r = 1; r <= 9; ++r) v.link.values(r, 1) = -999.0;  // out-turn 1
    std::string prompt;
    const std::vector<std::string> lines = fatal_lines(
        [&] { interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, v.scratch); },
        &prompt);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "reference to point outside permissable state space");
    EXPECT_EQ(lines[2], "age =  40");
    EXPECT_EQ(lines[3], "interpolated states:");
    EXPECT_EQ(prompt, "press enter to exit");
  }
}

// At the last age only point 1 counts, with no interpolation: F plus the
// discounted bequest of what the point leaves; with no bequest motive the
// value is F alone, even when nothing is left (no 0 x ln 0).
TEST(DecisionValue, AtTheLastAgeOnlyTheBequestOfPointOneCounts) {
  for (double weight : {0.5, 0.0}) {
    DecisionTestPoint p(TaxInterfaceTestJob::kFirstAge + TaxInterfaceTestJob::kAges - 1);
    JobOptions& o = p.t.options();
    o.ModelOptions(1) = 1.0, o.ModelOptions(2) = 0.95, o.ModelOptions(8) = 0.5;
    o.ModelOptions(10) = 1.0;
    o.ModelOptions(35) = weight > 0.0 ? 1.0 : 0.0, o.ModelOptions(36) = weight;
    p.t.job.settings.time_endowment = 1.0;
    p.state = {400.0};
    p.ctx.layout.next.wage = 0;
    p.prepare();
    p.work.real_state(real_slot::kLeisure) = 0.5;
    double lower = 0.0, upper = 0.0;
    int status = 0;
    const double start[1] = {1.0};
    evaluate_candidate_decision(p.ctx, 1, start, lower, upper, p.work, 1, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(p.work.int_state(int_slot::kPointCount), 1);
    const DecisionValueInputs in = make_decision_value_inputs(p.ctx, DecisionValueCell{}, nullptr, {}, nullptr);
    ASSERT_TRUE(in.last_age);
    DecisionValueScratch scratch;
    const int M = p.ctx.run.max_points;
    auto at = [&](int block) { return p.work.real_state(real_slot::kPoints + block * M); };
    for (double c : {10.0, upper + 50.0}) {
      const double x[1] = {c};
      const double got = interpolate_decision_value(p.ctx, in, 1, x, p.work, scratch);
      const double s = c + at(2);
      const double B = at(5) + at(1) - c - at(2) -
                       s * (at(4) * std::min(in.deflator * s, 50000.0 / 52.0) + at(3));
      const double want = std::log(c) + (weight > 0.0 ? 0.95 * weight * std::log(1.0 + std::max(0.0, B)) : 0.0);
      EXPECT_NEAR(got, want, 1e-9) << weight << " " << c;
    }
  }
}

// The quasi-hyperbolic variants read tables 2 and 3 of the next values and
// write the two further values.
TEST(DecisionValue, QuasiHyperbolicVariantsUseTheirTablesAndWriteTheFurtherValues) {
  const double c = 30.0, beta = 0.95, bias = 0.7, second = 0.8;
  for (int variant : {1, 2}) {
    ValuePoint v(1.0, variant);
    const double x[1] = {c};
    const double got = interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, v.scratch);
    const double F = std::log(c), S2 = v.hand_sum(c, 2), S3 = v.hand_sum(c, 3);
    const double f1 = v.p.work.real_state(real_slot::kFurtherValue1);
    const double f2 = v.p.work.real_state(real_slot::kFurtherValue2);
    if (variant == 1) {
      EXPECT_NEAR(got, F + beta * bias * S2, 1e-9);
      EXPECT_NEAR(f1, F + beta * S2, 1e-9);
      EXPECT_EQ(f2, 0.0);
    } else {
      EXPECT_NEAR(got, F + beta * bias * S2 + beta * beta * bias * second * S3, 1e-9);
      EXPECT_NEAR(f1, F, 1e-12);
      EXPECT_NEAR(f2, S2 + beta * S3, 1e-9);
    }
  }
}

// The glue the optimiser sees: status through the gate, value through the
// interpolation, and the optimiser's objective of both.
TEST(DecisionValue, TheCandidateDecisionServesTheOptimisersObjective) {
  ValuePoint v(1.0);
  CandidateDecision decision(v.p.ctx, v.in, v.p.work, v.scratch);
  Vec1<double> x(1);
  x(1) = 1.0;
  double lower = 0.0, upper = 0.0;
  ASSERT_EQ(decision.start(x, lower, upper), 0);
  Objective objective;
  objective.kind = kObjectiveDecisionValue;
  objective.decision = CandidateDecisionRef(decision);
  x(1) = 0.5 * upper;
  EXPECT_NEAR(FN_OBJECTIVE(1, x, objective), -v.hand_value(x(1)), 1e-9);
  x(1) = upper + 1.0;
  EXPECT_EQ(decision.trial_status(x), kConsumptionInfeasible);
  EXPECT_EQ(FN_OBJECTIVE(1, x, objective), kInfeasibleObjective);
}

}  // namespace

namespace {

// With the memo of the points' last reads, a run of candidates (consumptions
// repeated, and consumptions low enough that points sit at the next age's
// wealth floor, as the optimiser tries them) is valued to the same bits as
// without it, under every discounting variant and utility form; a change of
// a point's other next state (the wage), or of its table, between two
// candidates of the same consumption reads the point again.
TEST(DecisionValue, TheMemoOfThePointsLastReadsKeepsEveryBit) {
  const struct {
    double gamma;
    int variant;
  } cases[] = {{1.0, 0}, {2.0, 0}, {1.5, 1}, {1.5, 2}, {1.0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("gamma " + std::to_string(c.gamma) + " variant " + std::to_string(c.variant));
    ValuePoint direct(c.gamma, c.variant), memo(c.gamma, c.variant);
    memo.scratch.begin_point_read_memo();
    const int K = direct.points();
    ASSERT_EQ(memo.points(), K);
    const int wage_slot = real_slot::kPoints + 6 * direct.p.ctx.run.max_points;  // block 6, point 1
    auto value = [](ValuePoint& v, double consumption) {
      const double x[1] = {consumption};
      const double got = interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, v.scratch);
      return std::vector<double>{got, v.p.work.real_state(real_slot::kFurtherValue1),
                                 v.p.work.real_state(real_slot::kFurtherValue2)};
    };
    int step = 0;
    std::vector<double> last;
    for (double consumption : {50.0, 50.0, 20.0, 1e5, 1e5, 1e5, 50.0, 20.0, 150.0}) {
      SCOPED_TRACE("step " + std::to_string(++step));
      if (step == 6) {
        // The wage of point 1 moves, its wealth stays at the floor: the memo
        // must not hand back its last read.
        for (ValuePoint* v : {&direct, &memo})
          v->p.work.real_state(wage_slot) += 0.25;
      }
      const std::vector<double> a = value(direct, consumption), b = value(memo, consumption);
      for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k], b[k]) << k;
      if (step == 6) {
        EXPECT_NE(a[0], last[0]);
      }
      last = a;
    }
    memo.scratch.begin_point_read_memo();
    EXPECT_EQ(value(direct, 50.0), value(memo, 50.0));
  }
}

// The memo knows the next age's values by address, so the caller begins a
// new generation whenever they may have changed (the grid-point loop does at
// every line): the reads of a new generation see the new content.
TEST(DecisionValue, ANewMemoGenerationReadsTheValuesAgain) {
  ValuePoint v(2.0);
  v.scratch.begin_point_read_memo();
  const double x[1] = {50.0};
  const double before = interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, v.scratch);
  ExpectedNextValues& next = v.next;
  double* column = const_cast<double*>(next.column(1, 1));
  for (std::int64_t r = 0; r < next.rows(); ++r) column[r] += 1.0;
  v.scratch.begin_point_read_memo();
  const double fresh = interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, v.scratch);
  EXPECT_NE(fresh, before);
  DecisionValueScratch plain;
  EXPECT_EQ(fresh, interpolate_decision_value(v.p.ctx, v.in, v.points(), x, v.p.work, plain));
}

}  // namespace
