/*
 * Turns the node results of one decision into weighted next-age states, the expectation points.
 * build_expectation_points walks through the out-turns, drops those that cannot follow the
 * decision, and lays down a block of points for each: node values are copied into w.points,
 * multiplied out over wage nodes at working ages, scaled and capped, and written to the state
 * columns. A full pass does all of this. A partial pass builds on the points and counts of the
 * last full one and refreshes only what depends on the changed components. Blocks follow each
 * other without gaps, each starting after the running total P.
 */
#include "decisions/budget/outturn_points.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/normal_distribution.h"

namespace {

double outturn_value(const DecisionContext& ctx, int o, int position) {
  return (*ctx.outturns.next_state)(o, position);
}

// True when out-turn o contradicts the decision or carries no weight. It must give the same answer
// in a partial pass as in the full one, because the blocks are found again by counting through the
// out-turns that were kept.
bool skipped(const DecisionContext& ctx, const DecisionWork& w, int o) {
  const DecisionOutturns& t = ctx.outturns;
  const Vec1<std::int32_t>& is = w.int_state;
  const Array3<double>& prob = *t.probability;
  const int row = is(int_slot::kUnemploymentPass);
  if (t.employment_test == 1 && t.employment_position > 0) {
    const double v = outturn_value(ctx, o, t.employment_position);
    const int emp1 = is(int_slot::kEmployment1);
    // The value must be low when adult 1 works and high when not: with emp1 = 1 an out-turn of 1
    // is dropped and one of 0 is kept.
    if ((emp1 > 0 && v > 0.5) || (emp1 == 0 && v < 0.5)) return true;
  }
  bool negligible = true;
  const int planes = static_cast<int>(prob.extent(2));
  for (int plane = 1; plane <= (planes == 1 ? 1 : std::min(planes, 4)); ++plane)
    if (!(prob(o, plane, row) < 0.00000001)) negligible = false;
  if (negligible) return true;
  if (t.pension_test == 1 && t.pension_position > 0) {
    const double v = outturn_value(ctx, o, t.pension_position);
    // The same rule as for in_payment_now: one of the two flags, not both. Then the out-turn has
    // to show a pension in payment, otherwise it has to show none.
    const bool exactly_one = (ctx.cell.pension_in_payment == 1) != (is(int_slot::kTakeUpNow) == 1);
    if (exactly_one ? v < 0.5 : v > 0.5) return true;
  }
  if (t.contribution_flag != nullptr) {
    const double v = (*t.contribution_flag)(o);
    // A negative flag, such as -1, means that the out-turn holds whatever the eligibility.
    if (v > -0.5 && nint(v) != w.ev.pp_eligible) return true;
  }
  // The training test needs the grid point's training state: without a
  // training position at the age it does not apply.
  const JobOptions& opt = ctx.job.options;
  if (ctx.cell.training_modelled == 1 && ctx.layout.now.training > 0 &&
      t.training_position > 0 && ctx.period.age == nint(opt.EducationOptions(22))) {
    const double h = w.ev.training_share;
    const double x = w.state_copy(ctx.layout.now.training) + h;
    const double v = outturn_value(ctx, o, t.training_position);
    // x is the training state after this period. From 0.5 with a share of 0.2 it reaches 0.7, so
    // an out-turn of 1 is dropped. If the share completes the training (0.8 + 0.2) and
    // training_flag2 is not 1, the first bracket is false and both out-turns stay.
    if ((ctx.cell.training_flag2 == 1 || h < 0.01 || x < 0.99) &&
        ((x > 0.99 && v < 0.99) || (x < 0.99 && v > 0.99)))
      return true;
  }
  return false;
}

// Describes the household of out-turn o and the caps that go with it. `first` is the number of
// points before the block, so point i of the block is first + i; `count` starts at one point per
// node and grows with the wage expansion.
OutturnBlock outturn_block(const DecisionContext& ctx, const DecisionEvaluation& ev, int o,
                           int first) {
  const JobOptions& opt = ctx.job.options;
  const DecisionOutturns& t = ctx.outturns;
  OutturnBlock b;
  b.outturn = o;
  b.first = first;
  b.count = ev.nodes_in_use;
  // With option 18 on, adults are whole numbers that an out-turn can change; otherwise the
  // expected number for the period and cohort applies to every out-turn.
  if (opt.ModelOptions(18) > 0.1)
    b.adults_next = t.relationship_position > 0 ? outturn_value(ctx, o, t.relationship_position)
                                                : ctx.cell.adults;
  else
    b.adults_next = period_table_value(ctx.run.expected_adults, "the expected number of adults",
                                       ctx.period.period, std::max(1, ctx.cell.cohort));
  const bool working = ctx.period.age < nint(opt.ModelOptions(5));
  if (opt.SelfEmploymentOptions(1) > 0.5 && working && t.self_employment_position > 0)
    b.self_employed_next = nint(outturn_value(ctx, o, t.self_employment_position));
  if (opt.EmploymentOptions(7) > 0.5 && working && t.public_sector_position > 0)
    b.public_sector_next = nint(outturn_value(ctx, o, t.public_sector_position));
  // These caps follow next period's adults, unlike ev.op_cap and ev.pp_cap, which use the present
  // number. Where the option is on, a couple turning single has its cap halved.
  const double pot_share = opt.PensionOptions(17) > 0.5 ? b.adults_next * 0.5 : 1.0;
  b.op_cap = ctx.layout.upper_op * pot_share;
  b.pp_cap = ctx.layout.upper_pp * pot_share;
  b.cp1_cap = opt.StatePensionOptions(6) * b.adults_next * 0.5;
  return b;
}

// Business wealth carried into wealth on leaving self-employment, with the
// two tapers above a1 and a2.
double wealth_on_leaving(const DecisionContext& ctx, double wealth, double business) {
  const OptionRecord& SE = ctx.job.options.SelfEmploymentOptions;
  // The row counts from the first year of the series. A year outside the table stops the run,
  // since the thresholds cannot be uprated without it.
  const int row = ctx.period.year - ctx.job.derived.first_series_year + 1;
  const Array2<double>& fyt = ctx.job.derived.FinancialYearTable;
  if (row < 1 || row > fyt.extent(1) || fyt.extent(2) < 5)
    fatal_stop({format("decision evaluation: the uprating of business-wealth thresholds has no "
                       "value for the year %d",
                       ctx.period.year),
                "expected the year within the fifth financial table"});
  const double f = fyt(row, 5);
  const double a1 = SE(11) / 52.0 * f, a2 = SE(14) / 52.0 * f;
  if (business < a1) return wealth + business;
  if (business < a2) return wealth + a1 + (business - a1) * (1.0 - SE(13));
  // Each taper applies only to its own slice, so the result has no jump at a threshold. With a1 =
  // 100, a2 = 300, SE(13) = 0.2 and SE(12) = 0.4, a business of 400 adds 100 + 160 + 60 = 320 to
  // wealth.
  return wealth + a1 + (a2 - a1) * (1.0 - SE(13)) + (business - a2) * (1.0 - SE(12));
}

// These four quantities are copied in every pass, full or partial. The + 1 turns the zero-based
// quantity number into a column of w.points.
void copy_node_results(DecisionWork& w, const OutturnBlock& b) {
  const DecisionEvaluation& ev = w.ev;
  for (int i = 1; i <= ev.nodes_in_use; ++i) {
    const int p = b.first + i;
    w.points(p, kPointResources + 1) = ev.node[kResourceNodes][i];
    w.points(p, kPointCommitted + 1) = ev.node[kCommittedNodes][i];
    w.points(p, kPointIntercept + 1) = ev.node[kInterceptNodes][i];
    w.points(p, kPointSlope + 1) = ev.node[kSlopeNodes][i];
  }
}

// Quantities that the choice of A or B alone does not alter, so a partial pass keeps those of the
// last full one. Changes into and out of self-employment are settled here, before any scaling.
void copy_full_quantities(const DecisionContext& ctx, DecisionWork& w, const OutturnBlock& b) {
  const DecisionEvaluation& ev = w.ev;
  const bool leaves_self_employment = ctx.cell.self_employed == 1 && b.self_employed_next == 0;
  const bool pays_out_account = ctx.run.ui_regime == 1 &&
                                ctx.period.age < nint(ctx.job.options.ModelOptions(5)) &&
                                ctx.cell.self_employed == 0 && b.self_employed_next == 1;
  for (int i = 1; i <= ev.nodes_in_use; ++i) {
    const int p = b.first + i;
    auto q = [&](PointQuantity k) -> double& { return w.points(p, k + 1); };
    // The start of the point's probability; discrete_states_and_probability later multiplies in
    // that of the out-turn.
    q(kPointProbability) = ev.node[kNodeWeight][i];
    const double wealth = ev.node[kWealthNodes][i], business = ev.node[kBusinessNodes][i];
    if (leaves_self_employment) {
      q(kPointWealth) = wealth_on_leaving(ctx, wealth, business);
      q(kPointBusiness) = 0.0;
    } else {
      q(kPointWealth) = wealth;
      q(kPointBusiness) = business;
    }
    q(kPointUi) = ev.node[kUiNodes][i];
    if (pays_out_account) {
      // The balance has to be moved into wealth before it is cleared on the next line.
      q(kPointWealth) += q(kPointUi);
      q(kPointUi) = 0.0;
    }
    q(kPointCp1) = ev.node[kCp1Nodes][i];
  }
}

void copy_pension_quantities(DecisionWork& w, const OutturnBlock& b) {
  const DecisionEvaluation& ev = w.ev;
  for (int i = 1; i <= ev.nodes_in_use; ++i) {
    w.points(b.first + i, kPointOp + 1) = ev.node[kOpNodes][i];
    w.points(b.first + i, kPointPp + 1) = ev.node[kPpNodes][i];
    w.points(b.first + i, kPointCp2 + 1) = ev.node[kCp2Nodes][i];
  }
}

void copy_isa_quantity(DecisionWork& w, const OutturnBlock& b) {
  for (int i = 1; i <= w.ev.nodes_in_use; ++i)
    w.points(b.first + i, kPointIsa + 1) = w.ev.node[kIsaNodes][i];
}

// A partial evaluation brings the recomputed quantities of the k node points
// up to date in every wage-node copy that the last full evaluation made.
void replicate_partial(const DecisionContext& ctx, DecisionWork& w, OutturnBlock& b, int changed_a,
                       int changed_b) {
  // Copies lie one after another, k points each. With k = 3 and factor 3, node 2 of a block
  // starting at 0 is found at points 2, 5 and 8.
  const int k = b.count, factor = wage_expansion_factor(ctx);
  expect_point_room(ctx, b.first + k * factor);
  for (int copy = 2; copy <= factor; ++copy)
    for (int i = 1; i <= k; ++i) {
      const int from = b.first + i, to = b.first + (copy - 1) * k + i;
      for (int q = kPointResources; q <= kPointSlope; ++q) w.points(to, q + 1) = w.points(from, q + 1);
      // Pension and ISA values are copied only if they were just recomputed. Elsewhere the stored
      // ones are already scaled and capped.
      if (changed_a == 1)
        for (int q : {kPointOp, kPointPp, kPointCp2}) w.points(to, q + 1) = w.points(from, q + 1);
      if (changed_b == 1) w.points(to, kPointIsa + 1) = w.points(from, kPointIsa + 1);
    }
  // continuous_states loops over b.count, so the count has to cover the copies before it runs.
  b.count = k * factor;
}

// Factor of a change in the number of adults: couple to single and single to
// couple (`first` the young-age couple-to-single element, the older-age ones
// two further), or the blend when adults are expected numbers.
double adults_factor(const DecisionContext& ctx, const OutturnBlock& b, int first, int blend) {
  const JobOptions& o = ctx.job.options;
  const OptionRecord& EO = o.ExpectationOptions;
  const double A0 = ctx.cell.adults, A1 = b.adults_next;
  const bool older = ctx.period.age >= nint(EO(14));
  if (o.ModelOptions(18) > 0.1) {
    // For first = 20, a couple turning single uses EO(20) when young and EO(22) when older; a
    // single adult becoming a couple uses EO(21) or EO(23).
    if (A0 > 1.5 && A1 < 1.5) return EO(first + (older ? 2 : 0));
    if (A0 < 1.5 && A1 > 1.5) return EO(first + 1 + (older ? 2 : 0));
    return 1.0;
  }
  if (!older) return 1.0;
  const double f = EO(blend);
  // The blend compares household sizes in which a second adult counts 1 - f. With f = 0.6, going
  // from 2 expected adults to 1.5 gives 0.8 / 1 = 0.8, and going from 2 to 1 gives f itself.
  return ((A1 - 1.0) * (1.0 - f) + f) / ((A0 - 1.0) * (1.0 - f) + f);
}

// min(cap, max(value, 0)), except that a value that is not a number stays one,
// for the check of the stored points to stop on (a blend factor of 0/0).
double bounded(double value, double cap) {
  // Without this test std::min would return the cap for such a value, and the error would pass as
  // a valid state.
  if (std::isnan(value)) return value;
  return std::min(cap, std::max(value, 0.0));
}

// Scales the block's quantities for the change in adults, holds them between 0 and their caps, and
// writes them to the state columns the next age has. The scaling works in place on w.points, so a
// quantity may pass through only once after it was copied; that is why each group depends on
// `full` or its own change flag.
void continuous_states(const DecisionContext& ctx, DecisionWork& w, const OutturnBlock& b,
                       bool full, int changed_a, int changed_b) {
  const JobOptions& o = ctx.job.options;
  const DecisionLayout& L = ctx.layout;
  const DecisionStatePositions& next = L.next;
  const double pension = adults_factor(ctx, b, 20, 22);
  const double isa = adults_factor(ctx, b, 29, 31);
  const double business = adults_factor(ctx, b, 16, 18);
  for (int i = 1; i <= b.count; ++i) {
    const int p = b.first + i;
    auto q = [&](PointQuantity k) -> double& { return w.points(p, k + 1); };
    auto column = [&](int position) -> double& { return w.point_state(p, position); };
    if (full && next.wealth > 0) column(next.wealth) = q(kPointWealth);
    // Runs after a change of A as well, because the pension quantities were copied afresh then;
    // Cp1 was not, and is left to the full pass.
    if (full || changed_a == 1) {
      q(kPointOp) = bounded(q(kPointOp) * pension, b.op_cap);
      q(kPointPp) = bounded(q(kPointPp) * pension, b.pp_cap);
      q(kPointCp2) = bounded(q(kPointCp2) * pension, L.upper_cp2);
      if (next.op > 0) column(next.op) = q(kPointOp);
      if (next.pp > 0) column(next.pp) += q(kPointPp);
      if (next.cp2 > 0) column(next.cp2) = q(kPointCp2);
      if (full) {
        q(kPointCp1) = bounded(q(kPointCp1) * pension, b.cp1_cap);
        if (next.cp1 > 0) column(next.cp1) = q(kPointCp1);
      }
    }
    if ((full || changed_b == 1) && o.ModelOptions(47) > 0.5) {
      q(kPointIsa) = bounded(q(kPointIsa) * isa, L.upper_isa);
      if (next.isa > 0) column(next.isa) = q(kPointIsa);
    }
    if (full) {
      if (next.business > 0) {
        q(kPointBusiness) = bounded(q(kPointBusiness) * business, L.upper_business);
        column(next.business) = q(kPointBusiness);
      }
      if (next.ui > 0) {
        // The account is capped but not scaled by the number of adults.
        q(kPointUi) = bounded(q(kPointUi), L.upper_ui);
        column(next.ui) = q(kPointUi);
      }
    }
  }
}

// Next-period wage of the reference adult at a point, for the earnings band.
double banded_wage(const DecisionContext& ctx, const DecisionWork& w, const OutturnBlock& b,
                   int p) {
  const JobOptions& o = ctx.job.options;
  const DecisionStatePositions& next = ctx.layout.next;
  const double wage = next.wage > 0 ? w.point_state(p, next.wage) : 0.0;
  if (o.WageEquation2Parameters(1) > 0.5)
    return b.adults_next < 1.5 ? wage
                               : std::exp(o.WageEquation2Parameters(22) * ctx.period.age +
                                          o.WageEquation2Parameters(19)) *
                                     wage;
  if (!(o.WageEquationParameters(1) > 0.5))
    return b.adults_next < 1.5 ? wage : wage * o.CouplesParameters(12);
  const OptionRecord& WE = o.WageEquationParameters;
  const int t = ctx.cell.education_type;
  // The state is a cumulative probability, which the inverse normal turns into a log-wage
  // deviation: a value of 0.5 adds 0.
  const double u_t = WE(4) > 0.5 && next.second_wage > 0
                         ? INV_CUM_NORM(w.point_state(p, next.second_wage), 0.0, std::sqrt(WE(20)))
                         : 0.0;
  const double u_i =
      WE(2) > 0.5 && next.effect > 0
          ? INV_CUM_NORM(w.point_state(p, next.effect), 0.0, std::sqrt(std::max(WE(17), WE(18))))
          : 0.0;
  // Either a formula in age, linear plus a reciprocal term, or a table by period and cohort.
  // Cohort numbers below 1 read the first column.
  const double a = WE(24) < 0.5 ? WE(14) * ctx.period.age + WE(15) / (ctx.period.age + WE(16))
                                : period_table_value(ctx.run.wage_age_profile,
                                                     "the age profile of the wage model",
                                                     ctx.period.period, std::max(1, ctx.cell.cohort));
  double e = 0.0;
  const bool trains = o.ModelOptions(64) > 0.5 && next.training > 0 &&
                      std::abs(w.point_state(p, next.training) - 1.0) < 0.01;
  // Training replaces the education term. For type 3 with option 62 on, a trainee gets WE(6) +
  // WE(44) and others get WE(8); type 1 has no term of its own outside training.
  if (trains)
    e = WE(6) + (o.ModelOptions(62) > 0.5 && t >= 1 && t <= 5 ? WE(41 + t) : 0.0);
  else if (o.ModelOptions(62) > 0.5 && t >= 2 && t <= 5)
    e = WE(5 + t);
  const OptionRecord& SPO = o.StatePensionOptions;
  // The components add up in logs, and the resulting wage is held between SPO(7) and SPO(8).
  return std::min(SPO(8), std::max(SPO(7), std::exp(WE(13) + e + a + u_i + wage + u_t)));
}

// Completes the block with the discrete states and the out-turn's probability. It runs last, once
// per full pass: it needs the final count, and it multiplies the stored weight, so a second run
// would apply the probability twice.
void discrete_states_and_probability(const DecisionContext& ctx, DecisionWork& w,
                                     const OutturnBlock& b) {
  const JobOptions& o = ctx.job.options;
  if (o.ModelOptions(64) > 0.5 && ctx.period.age <= nint(o.EducationOptions(22)))
    fatal_stop({"training code is out of date - please contact TOVEK for support"});
  const int D = ctx.layout.next_count, K = ctx.layout.next_discrete;
  if (K <= 0) return;
  const Array3<double>& prob = *ctx.outturns.probability;
  const int row = w.int_state(int_slot::kUnemploymentPass);
  const OptionRecord& PO = o.PensionOptions;
  // Earnings bands are used only if at least one of the three rates is above zero.
  const bool banded = ctx.layout.banded_pension_state == 1 && PO(83) + PO(84) + PO(85) > 0.00001;
  if (banded && prob.extent(2) < 4)
    internal_error(format("the out-turns of age %d have %lld probability planes; the earnings "
                          "bands need 4",
                          ctx.period.age, static_cast<long long>(prob.extent(2))));
  const double q = (*ctx.outturns.earnings_factor)(b.outturn);
  for (int i = 1; i <= b.count; ++i) {
    const int p = b.first + i;
    // Discrete states fill the last K of the D columns: with D = 6 and K = 2, columns 5 and 6.
    // They are written before banded_wage reads the point's state.
    for (int c = D - K + 1; c <= D; ++c) w.point_state(p, c) = outturn_value(ctx, b.outturn, c);
    int plane = 1;
    if (banded) {
      const double y = banded_wage(ctx, w, b, p) * (1.0 - ctx.cell.band_f1) * ctx.cell.band_f2 *
                       q * ctx.cell.band_f3;
      const double X = ctx.year_index;
      // Plane 1 serves unbanded out-turns. With limits of 100 and 300 after multiplying by X,
      // earnings of 100 fall in plane 2, 250 in plane 3 and 301 in plane 4; a value on a limit
      // belongs to the lower band.
      plane = PO(64) * X >= y ? 2 : PO(70) * X >= y ? 3 : 4;
    }
    w.points(p, kPointProbability + 1) *= prob(b.outturn, plane, row);
  }
}

}  // namespace

// Stops the run before a block would be written past the points that the arrays hold. Callers pass
// the number of the last point they are about to fill.
void expect_point_room(const DecisionContext& ctx, int last_point) {
  if (last_point > ctx.run.max_points)
    internal_error(format("a decision at age %d has %d or more expectation points; the age "
                          "holds %d",
                          ctx.period.age, last_point, ctx.run.max_points));
}

// Builds all points of the decision and returns their number. Per out-turn the order is fixed:
// copy the node values, expand over the wage nodes, then scale and write the states, since the
// later steps loop over the expanded count.
int build_expectation_points(const DecisionContext& ctx, DecisionWork& w, int first_call,
                             int changed_a, int changed_b) {
  const JobOptions& o = ctx.job.options;
  DecisionEvaluation& ev = w.ev;
  Vec1<std::int32_t>& is = w.int_state;
  const int M = ctx.run.max_points, D = ctx.layout.next_count;
  const DecisionStatePositions& next = ctx.layout.next;

  // A changed number of nodes shifts every block, so the stored points cannot be reused and a full
  // pass is forced, whatever the caller asked for.
  ev.full = first_call == 1 || ev.nodes_in_use != is(int_slot::kNodeCount) ? 1 : 0;
  is(int_slot::kNodeCount) = ev.nodes_in_use;
  const bool full = ev.full == 1;
  if (full) {
    for (int c = 1; c <= D; ++c)
      for (int p = 1; p <= M; ++p) w.point_state(p, c) = 0.0;
    for (int q = 1; q <= kPointQuantityCount; ++q)
      for (int p = 1; p <= M; ++p) w.points(p, q) = 0.0;
  } else {
    auto clear = [&](int position) {
      if (position > 0)
        for (int p = 1; p <= M; ++p) w.point_state(p, position) = 0.0;
    };
    // Only the columns to be rebuilt are cleared. The pp column needs it in particular, because
    // continuous_states adds to it instead of assigning.
    if (changed_a == 1) clear(next.op), clear(next.pp), clear(next.cp2);
    if (changed_b == 1) clear(next.isa);
    for (int p = 1; p <= M; ++p)
      w.points(p, kPointProbability + 1) = w.real_state(real_slot::kPoints + p - 1);
  }

  int P = 0;
  // From this age on there is no next period: the arrays are cleared and no points are made.
  if (ctx.period.age >= nint(o.ModelOptions(7))) return P;
  const int O = ctx.outturns.count;
  const int row = is(int_slot::kUnemploymentPass);
  const Array3<double>& prob = *ctx.outturns.probability;
  // Checks the row and the number of out-turns against the table sizes once, so that the loop can
  // index without further tests. No out-turns means nothing to check.
  if (O > 0 && (row < 1 || row > prob.extent(3) || O > prob.extent(1) ||
                O > ctx.outturns.next_state->extent(1)))
    internal_error(format("decision evaluation at age %d asks for %d out-turns in row %d of "
                          "tables of %lld out-turns and %lld rows",
                          ctx.period.age, O, row, static_cast<long long>(prob.extent(1)),
                          static_cast<long long>(prob.extent(3))));
  for (int o_idx = 1; o_idx <= O; ++o_idx) {
    if (skipped(ctx, w, o_idx)) {
      // The zero is stored too, so the slot does not keep the count of an earlier decision.
      if (full) is(int_slot::kPointsPerOutturn + o_idx - 1) = 0;
      continue;
    }
    OutturnBlock b = outturn_block(ctx, ev, o_idx, P);
    expect_point_room(ctx, P + b.count);
    copy_node_results(w, b);
    if (full) copy_full_quantities(ctx, w, b);
    if (full || changed_a == 1) copy_pension_quantities(w, b);
    if (full || changed_b == 1) copy_isa_quantity(w, b);
    if (full) {
      if (ctx.period.age < nint(o.ModelOptions(5))) expand_wage_expectation(ctx, w, b);
      continuous_states(ctx, w, b, true, changed_a, changed_b);
      discrete_states_and_probability(ctx, w, b);
      is(int_slot::kPointsPerOutturn + o_idx - 1) = b.count;
    } else {
      if (ctx.period.age < nint(o.ModelOptions(5))) replicate_partial(ctx, w, b, changed_a, changed_b);
      // The partial pass has to meet the same layout as the full one; a different count would put
      // this and all later blocks on the wrong points.
      if (b.count != is(int_slot::kPointsPerOutturn + o_idx - 1))
        internal_error(format("a partial decision evaluation at age %d made %d points of "
                              "out-turn %d, the full one %d",
                              ctx.period.age, b.count, o_idx,
                              is(int_slot::kPointsPerOutturn + o_idx - 1)));
      continuous_states(ctx, w, b, false, changed_a, changed_b);
    }
    // Added after the expansion, so the next block starts behind all wage copies of this one.
    P += b.count;
  }
  return P;
}
