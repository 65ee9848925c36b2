/*
 * Spreads a block of next-period points over the quadrature nodes of the wage. One of three wage
 * models supplies the values: two give a centre and a spread computed once for the block, and the
 * estimated model moves a persistent component and may add a second, independent expansion. Each
 * expansion multiplies the block's point count and weights the probabilities, so later steps must
 * use the updated count. The expansion factor reported to callers has to agree with the number of
 * expansions made here.
 */
#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/outturn_points.h"
#include "numerics/normal_distribution.h"
#include "parameters/wage_rules.h"

namespace {

double ind(bool condition) { return condition ? 1.0 : 0.0; }

struct MeanAndSpread {
  double m = 0.0, s = 0.0;
};

double current_wage(const DecisionContext& ctx, const DecisionWork& w) {
  return ctx.layout.now.wage > 0 ? w.state_copy(ctx.layout.now.wage) : 0.0;
}

// Moves the current log wage by a sum of terms whose coefficients depend on whether the unit is
// single or a couple now and next period, cut at 1.5 adults. The result is the wage at node value
// 0 and the spread that multiplies the node in the exponent.
MeanAndSpread second_model_wage(const DecisionContext& ctx, const DecisionWork& w,
                                const OutturnBlock& b) {
  const JobOptions& o = ctx.job.options;
  const OptionRecord& W2 = o.WageEquation2Parameters;
  const DecisionEvaluation& ev = w.ev;
  const double age = ctx.period.age, h = ev.relative_hours;
  const int t = ctx.cell.education_type;
  const double trained = ind(ev.training_state > 0.9999);
  const double A0 = ctx.cell.adults, A1 = b.adults_next;
  // Types 1 to 5 read the elements just after the base, so type 2 with base 48 reads element 50;
  // other types add nothing.
  auto type_term = [&](int base) { return t >= 1 && t <= 5 ? W2(base + t) : 0.0; };
  double terms = 0.0, s = 0.0;
  // Units that stay single or stay a couple have age-squared and hours terms, while those that
  // change have constants instead. Hours are matched to an option within 0.01 because they are
  // real numbers.
  if (A0 < 1.5 && A1 < 1.5) {
    terms = W2(3) * age + W2(4) * age * age +
            W2(5) * ind(std::abs(h - o.SinglesParameters(6)) < 0.01) + W2(6) * ind(h < 0.01) +
            W2(9) + type_term(48) + W2(57) * trained;
    s = W2(10);
  } else if (A0 > 1.5 && A1 < 1.5) {
    terms = W2(38) * age + W2(45) + W2(46) + type_term(90) + W2(99) * trained;
    s = W2(47);
  } else if (A0 < 1.5 && A1 > 1.5) {
    terms = W2(27) * age + W2(34) + W2(35) + type_term(76) + W2(85) * trained;
    s = W2(36);
  } else {
    const OptionRecord& CP = o.CouplesParameters;
    terms = W2(12) * age + W2(13) * age * age + W2(14) * ind(std::abs(h - CP(9)) < 0.01) +
            W2(15) * ind(std::abs(h - CP(11)) < 0.01) +
            W2(16) * ind(std::abs(h - CP(13)) < 0.01) + W2(17) * ind(h < 0.01) + W2(24) +
            type_term(62) + W2(71) * trained;
    s = W2(25);
  }
  // The floor keeps the log finite for a zero wage; the terms then act as a growth factor, so a
  // sum of 0.05 raises the wage by about 5.1 percent.
  return {std::exp(std::log(std::max(current_wage(ctx, w), 0.000001)) + terms), s};
}

const Array2<double>* role_table(const Array2<double>* const* tables, int role) {
  return tables[role];
}

// Education variant of the employee tables: 0 all, 1 non-graduate, 2 graduate.
int education_variant(const DecisionContext& ctx) {
  const JobOptions& o = ctx.job.options;
  if (o.ModelOptions(62) < 0.5) return 0;
  // Both conditions must hold for the graduate tables: an education type at or above the first
  // option, and the second option switched on.
  const bool non_graduate = ctx.cell.education_type < nint(o.EducationOptions(1)) ||
                            o.EducationOptions(2) < 0.5;
  return non_graduate ? 1 : 2;
}

// Three cases set the wage: leaving study takes a table entry, an unchanged self-employment status
// carries the current wage forward relative to its profile, and a change of status draws afresh
// from an entry profile. The order matters, because a leaver is handled first whatever the
// self-employment status.
MeanAndSpread profile_model_wage(const DecisionContext& ctx, const DecisionWork& w,
                                 const OutturnBlock& b) {
  const JobOptions& o = ctx.job.options;
  const DecisionEvaluation& ev = w.ev;
  const DecisionRunSettings& run = ctx.run;
  const double A0 = ctx.cell.adults, A1 = b.adults_next;
  const int period = ctx.period.period, cohort = std::max(1, ctx.cell.cohort);
  const int S0 = ctx.cell.self_employed, S1 = b.self_employed_next;
  MeanAndSpread out;
  if (ev.leaving == 1) {
    // The entry wage is the wage of the first year out of study, the next
    // period, as every other wage of the next period here and as the
    // simulation draws it: the table's row of next year.
    const int row = ctx.period.year + 1 - run.first_series_year + 1;
    const double q1 = ctx.outturns.education_outcome_position > 0
                          ? (*ctx.outturns.next_state)(b.outturn,
                                                       ctx.outturns.education_outcome_position)
                          : 1.0;
    const bool single = A1 == 1.0;
    // The leaver's table, as the simulation chooses it: an outcome above 1.5
    // is the completed stage, education stage 2 the longer study.
    const int role = entry_wage_table(q1 > 1.5, ctx.cell.education_stage == 2, !single);
    out.m = std::exp(period_table_value(run.leaver_tables[role], "the wage table of school leavers",
                                        row, 1));
    // The table's second column holds a variance, and the callers need a standard deviation.
    out.s = std::sqrt(period_table_value(run.leaver_tables[role],
                                         "the wage table of school leavers", row, 2));
  } else if (S1 == S0) {
    // The household type of this period picks the table here, because the current wage was earned
    // in it; the other two cases use next period's.
    const bool single = A0 < 1.5 || o.ModelOptions(18) < 0.1;
    int role = 0;
    if (S0 != 0 && S1 != 0) {
      role = single ? 7 : 8;
      out.s = single ? o.SelfEmploymentOptions(18) : o.SelfEmploymentOptions(19);
    } else {
      const int variant = education_variant(ctx);
      // Tables go in pairs, single then couple, by education variant: a graduate couple gets 1 + 4
      // + 1 = 6, or 14 in the public sector.
      role = (b.public_sector_next != 0 ? 9 : 1) + 2 * variant + (single ? 0 : 1);
      const bool graduate = variant == 2;
      out.s = single ? o.SinglesParameters(graduate ? 2 : 3) : o.CouplesParameters(graduate ? 2 : 3);
    }
    const Array2<double>* T = role_table(run.wage_factors, role);
    // The gap between the log wage and this period's profile shrinks or persists by the slope and
    // is added to next period's profile. With slope 0.9, log wage 2.5 and profiles 2.0 and 2.1,
    // the new log wage is 0.9 x 0.5 + 2.1 = 2.55, before the training effect.
    const double mA = period_table_value(T, "the log-wage profile", period, cohort);
    const double mB = period_table_value(T, "the log-wage profile", period + 1, cohort);
    const double slope = single ? o.SinglesParameters(1) : o.CouplesParameters(1);
    const Vec1<double>& schedule = single ? o.schedules.column1 : o.schedules.column2;
    if (period < 1 || period > schedule.size())
      fatal_stop({format("decision evaluation: the age schedule of training effects has no "
                         "value for period %d",
                         period),
                  format("expected %d or more periods in the age schedules", period)});
    const double a = schedule(period);
    out.m = std::exp(slope * (std::log(std::max(current_wage(ctx, w), 0.000001)) - mA) + mB +
                     a * (ev.relative_hours + ev.training_cost2));
    if (o.ModelOptions(18) > 0.1) {
      // Forming a couple multiplies by the same factor that a separation divides by, so the two
      // adjustments cancel over a round trip.
      if (A0 < 1.5 && A1 > 1.5) out.m *= o.CouplesParameters(6);
      if (A0 > 1.5 && A1 < 1.5) out.m /= o.CouplesParameters(6);
    }
  } else {
    const bool single = A1 == 1.0 || o.ModelOptions(18) < 0.1;
    int level = 0;
    if (S0 == 0 && S1 == 1) {
      level = single ? 25 : 27;
    } else {
      const int variant = education_variant(ctx);
      // Each mean profile is followed by its variance profile, hence steps of two: a graduate
      // couple reads 1 + 2 x 5 = 11 and 12, or 23 and 24 in the public sector, just below the
      // self-employment pairs at 25 and 27.
      level = (b.public_sector_next != 0 ? 13 : 1) + 2 * (variant + (single ? 0 : 3));
    }
    out.m = std::exp(period_table_value(run.wage_profiles[level], "the entry wage profile",
                                        period + 1, cohort));
    out.s = std::sqrt(period_table_value(run.wage_profiles[level + 1],
                                         "the entry wage variance profile", period + 1, cohort));
  }
  // Stops here, before a NaN could spread to every point of the block.
  if (std::isnan(out.m)) fatal_stop({"error in calculating wage expectation", "check wage parameters"});
  return out;
}

// Copies point `from` (quantities and state row) to point `to`.
void copy_point(DecisionWork& w, int from, int to, int columns) {
  // At node 1 a point is its own target, so there is nothing to copy.
  if (from == to) return;
  for (int q = 0; q < kPointQuantityCount; ++q) w.points(to, q + 1) = w.points(from, q + 1);
  for (int c = 1; c <= columns; ++c) w.point_state(to, c) = w.point_state(from, c);
}

// The block of k points becomes k x w points, node j (w down to 1) of point
// i at P + (j - 1) k + i, its probability times weight j; `set` writes the
// node's column. w is the rule's number of wage nodes, the one count that
// both this expansion and the partial evaluation's replication use: below
// the last working age, the only ages where either runs, it equals the
// rule's n nodes, and one count keeps the copies of a partial evaluation on
// the points that the full one made.
template <typename SetColumn>
void expand_block(const DecisionContext& ctx, DecisionWork& w, OutturnBlock& b, SetColumn set) {
  const int k = b.count, nodes = ctx.quadrature.wage_node_count;
  expect_point_room(ctx, b.first + k * nodes);
  const int columns = ctx.layout.next_count;
  // Nodes run downwards because node 1 lies on the source points. With k = 3 and two nodes, point
  // 2 is first copied to 5 and then reweighted in place; the other order would copy probabilities
  // already multiplied by the first weight.
  for (int j = nodes; j >= 1; --j)
    for (int i = 1; i <= k; ++i) {
      const int from = b.first + i, to = b.first + (j - 1) * k + i;
      copy_point(w, from, to, columns);
      w.points(to, kPointProbability + 1) *= ctx.quadrature.weights[j];
      set(to, ctx.quadrature.nodes[j]);
    }
  b.count = k * nodes;
}

}  // namespace

// The factor by which the expansion below multiplies a block: 1 from the age in ModelOptions
// element 5 on, the node count with one expansion, its square with two. Five nodes give 5 or 25.
// The conditions for the square must stay in step with the branches that expand twice.
int wage_expansion_factor(const DecisionContext& ctx) {
  const JobOptions& o = ctx.job.options;
  if (ctx.period.age >= nint(o.ModelOptions(5))) return 1;
  const int nodes = ctx.quadrature.wage_node_count;
  const bool estimated_second = !(o.WageEquation2Parameters(1) > 0.5) &&
                                o.WageEquationParameters(1) > 0.5 &&
                                o.WageEquationParameters(4) > 0.5;
  return estimated_second ? nodes * nodes : nodes;
}

// The second wage equation takes precedence when switched on, then the estimated model, and the
// profile model serves when neither is on. Points are expanded even if the layout has no wage
// column, so the counts do not depend on it.
void expand_wage_expectation(const DecisionContext& ctx, DecisionWork& w, OutturnBlock& b) {
  const JobOptions& o = ctx.job.options;
  const OptionRecord& WE = o.WageEquationParameters;
  const DecisionLayout& L = ctx.layout;
  const OptionRecord& SPO = o.StatePensionOptions;
  const int wage_col = L.next.wage;
  if (o.WageEquation2Parameters(1) > 0.5 || !(WE(1) > 0.5)) {
    // Computed once, before the expansion, because the result depends on the unit and the block
    // but not on the single point.
    const MeanAndSpread ms = o.WageEquation2Parameters(1) > 0.5 ? second_model_wage(ctx, w, b)
                                                                : profile_model_wage(ctx, w, b);
    expand_block(ctx, w, b, [&](int point, double z) {
      if (wage_col > 0)
        w.point_state(point, wage_col) = std::max(SPO(7), std::min(SPO(8), ms.m * std::exp(z * ms.s)));
    });
    return;
  }
  // Estimated wage model: the persistent component moves by its AR(1) rule.
  const DecisionEvaluation& ev = w.ev;
  double drift = 0.0;
  if (WE(23) > 0.5) {
    const bool couple = o.ModelOptions(18) > 0.5 && ctx.cell.adults > 1.5;
    const Vec1<double>& schedule = couple ? o.schedules.column2 : o.schedules.column1;
    if (ctx.period.period > schedule.size())
      fatal_stop({format("decision evaluation: the age schedule of training effects has no "
                         "value for period %d",
                         ctx.period.period),
                  format("expected %d or more periods in the age schedules", ctx.period.period)});
    drift = (ev.relative_hours + ev.training_cost2) * schedule(ctx.period.period);
  }
  const double x = current_wage(ctx, w);
  expand_block(ctx, w, b, [&](int point, double z) {
    // WE(21) is a variance, hence the root. With persistence 0.9, a current value of 2 and node 0,
    // the new value is 1.8 plus the drift, then held within the wage bounds.
    const double v = WE(22) * x + std::sqrt(WE(21)) * z + drift;
    if (wage_col > 0) w.point_state(point, wage_col) = std::min(L.wage_upper, std::max(L.wage_lower, v));
  });
  if (WE(4) > 0.5) {
    const double sd = std::sqrt(WE(20));
    // Works on the block as already expanded: 2 points and 5 nodes give 10 after the first pass
    // and 50 after this one. The distribution function maps the draw to between 0 and 1 before the
    // bounds apply.
    expand_block(ctx, w, b, [&](int point, double z) {
      if (L.next.second_wage > 0)
        w.point_state(point, L.next.second_wage) =
            std::min(L.second_wage_upper,
                     std::max(L.second_wage_lower, compute_normal_cdf(sd * z, 0.0, sd)));
    });
  }
  // The effect carries over unchanged, and is written after the expansions so that the loop
  // reaches all the points.
  if (WE(2) > 0.5 && L.next.effect > 0) {
    const double effect = L.now.effect > 0 ? w.state_copy(L.now.effect) : 0.0;
    for (int i = 1; i <= b.count; ++i) w.point_state(b.first + i, L.next.effect) = effect;
  }
}
