/*
 * Works out a year's pension contributions and rolls the pension pots forward by that year.
 * Contributions are built from earnings, cut to the tax relief limit and converted to pot units;
 * each pot is then grown, the contributions are trimmed to fit under its cap, and what is left is
 * added. Pots are arrays over quadrature nodes counted from 1, and a random return can open the
 * node dimension on the way. Earnings, pots and the in-payment flag are read from the shared
 * evaluation record, so they must be set beforehand.
 */
#include <algorithm>
#include <cmath>

#include "core/nint.h"
#include "decisions/budget/decision_phases.h"

namespace {

// The two per-person limits of tax relief at an age: the first of the age
// thresholds that the age does not pass.
double relief_limit(const OptionRecord& PP, int first, int age) {
  // Limits and ages alternate from `first`: limit, age, limit, age, limit. With ages 35 and 50,
  // age 35 takes the first limit, 36 the second and 51 the third.
  if (nint(PP(first + 1)) >= age) return PP(first) / 52.0;
  if (nint(PP(first + 3)) >= age) return PP(first + 2) / 52.0;
  return PP(first + 4) / 52.0;
}

// Accrual is worked out per adult when model option 18 is on, otherwise once on the unit's
// earnings. `G` divides it, so pension age must differ from model option 6.
double earnings_related_accrual(const DecisionContext& ctx, const DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  const OptionRecord& PO = o.PensionOptions;
  const DecisionEvaluation& ev = w.ev;
  const int age = ctx.period.age;
  const double I = ctx.year_index;
  const double G = ctx.period.pension_age[1] - o.ModelOptions(6);
  const double LEL = PO(104) * I, UEL = PO(106) * I, LET = PO(105) * I;
  // A flat part that does not depend on `e`, plus a rate on earnings between LET and UEL. With LET
  // 100 and UEL 500, earnings of 300 count as 200 and 800 as 400; someone credited with no
  // earnings still gets the flat part.
  auto f = [&](double e) {
    return PO(107) / G * (PO(105) - PO(104)) * I + PO(108) / G * std::max(std::min(e, UEL) - LET, 0.0);
  };
  const Vec1<std::int32_t>& is = w.int_state;
  const bool window = nint(PO(120)) <= age && age <= nint(PO(121)) && PO(119) > 0.5;
  const bool idle1 = is(int_slot::kEmployment1) == 0 && is(int_slot::kTraining) == 0 && PO(118) > 0.5;
  const bool idle2 = is(int_slot::kEmployment2) == 0 && PO(118) > 0.5;
  if (o.ModelOptions(18) > 0.5) {
    double a = 0.0;
    // The age window can credit only one adult. If the first adult qualifies through nothing else,
    // the window is used up, and the second then needs earnings or the idle credit.
    bool credited_by_window = false;
    if (ev.earnings1 >= LEL || idle1 || window) {
      a += f(ev.earnings1);
      credited_by_window = ev.earnings1 < LEL && !idle1 && window;
    }
    if (ctx.cell.adults > 1.5) {
      const bool credited2 = idle2 || (window && !credited_by_window);
      if (ev.earnings2 > LEL || credited2) a += f(ev.earnings2);
    }
    return a;
  }
  const double E = ev.unit_earnings;
  if (E >= LEL) return f(E);
  const bool idle = is(int_slot::kEmployment1) == 0 && is(int_slot::kEmployment2) == 0 && PO(118) > 0.5;
  return idle || window ? f(E) : 0.0;
}

// Contributions scaled so that no node's pot passes `cap` (the next node sees
// the reduced amounts); a node already above it stops them.
void limit_contributions(const DecisionEvaluation& ev, const double* pot, double extra, double cap,
                         double* amounts[], int amount_count) {
  // Amounts come in pairs of total and employee part, so the room test sums every second entry to
  // avoid counting the employee part twice. With a cap of 100, totals of 20 and a pot of 90, all
  // amounts are halved; a later node at 95 halves them again, so the fullest node decides. Since
  // `x` is not above `cap` here, `t` is positive whenever it divides.
  for (int i = 1; i <= ev.nodes_in_use; ++i) {
    const double x = pot[i] + extra;
    if (x > cap) {
      for (int k = 0; k < amount_count; ++k) *amounts[k] = 0.0;
      return;
    }
    double t = 0.0;
    for (int k = 0; k < amount_count; k += 2) t += *amounts[k];
    if (x + t > cap) {
      const double scale = (cap - x) / t;
      for (int k = 0; k < amount_count; ++k) *amounts[k] *= scale;
    }
  }
}

// A pot grown by g: per node, log-normally with volatility sigma, when
// `draw` (the node dimension is opened for the other vectors); else alike at
// every node in use.
void grow_pot(const DecisionContext& ctx, DecisionEvaluation& ev, NodeVector vec, double g,
              double sigma, bool draw) {
  double* pot = ev.node[vec];
  if (draw) {
    ev.stochastic_pension = 1;
    const int n = ctx.quadrature.node_count;
    // Runs downwards because each node starts from `pot[1]`, which must be overwritten last.
    // Subtracting half the variance keeps mean growth at `g` for standard normal nodes.
    for (int i = n; i >= 1; --i)
      pot[i] = pot[1] * std::exp(std::log(g) - sigma * sigma / 2.0 + sigma * ctx.quadrature.nodes[i]);
    open_node_dimension(ctx, ev, {vec});
  } else {
    for (int i = 1; i <= ev.nodes_in_use; ++i) pot[i] *= g;
  }
}

}  // namespace

void compute_pension_contributions(const DecisionContext& ctx, DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  const OptionRecord& PO = o.PensionOptions;
  const OptionRecord& PP = o.PolicyParameters;
  DecisionEvaluation& ev = w.ev;
  const Vec1<std::int32_t>& is = w.int_state;
  // Cleared before the age test, so that ages past working life leave zeros rather than values
  // from an earlier evaluation.
  ev.exclusion = ev.stochastic_pension = ev.pp_eligible = 0;
  ev.op_total = ev.op_employee = ev.pp_total = ev.pp_employee = ev.status_change_cost = 0.0;
  const int age = ctx.period.age;
  if (age >= nint(o.ModelOptions(7))) return;

  const double I = ctx.year_index;
  const double E1 = ev.earnings1, E2 = ev.earnings2, E = ev.unit_earnings;
  // Scales per-person limits to the unit: 1 when one adult earns everything, 1.33 when the unit
  // has 40 and the higher earner 30. Near-zero earnings give 0, which avoids dividing by zero.
  const double s = E > 0.01 ? E / std::max(E1, E2) : 0.0;
  const int paid = ctx.cell.pension_in_payment, takeup = is(int_slot::kTakeUpNow);
  const bool may_contribute =
      ((paid == 0 && takeup == 0) || (PP(59) > 0.5 && age <= nint(o.ModelOptions(5)))) &&
      (ctx.cell.self_employed == 0 || o.SelfEmploymentOptions(2) > 0.5) &&
      is(int_slot::kContributionRegime) != 0;
  double accrual = 0.0;
  if (may_contribute) {
    if (o.ModelOptions(11) > 0.1 && E > PO(171) * I) {
      const double b = std::min(s * PO(172) * I, E);
      if (ctx.cell.self_employed == 1) {
        ev.op_total = ev.op_employee = PO(176) * b;
      } else {
        const int j = ctx.cell.public_sector == 1 ? 1 : 0;
        ev.op_total = (PO(174 + j) + PO(178 + j)) * b;
        ev.op_employee = PO(174 + j) * b;
      }
      if (PO(112) > 0.5) ev.exclusion = 1;
    }
    // The floor is tested on the higher earner but the ceiling on the unit's total.
    if (o.ModelOptions(26) > 0.1 && std::max(E1, E2) > PO(32) * I && E < PO(33) * I) {
      ev.pp_eligible = 1;
      const double q = E - PO(29) * I;
      ev.pp_total = (ev.companion_rate + ev.A) * q;
      ev.pp_employee = ev.A * q;
      if ((PO(14) < 0.5 && PO(113) > 0.5) ||
          (PO(14) > 0.5 && class_option(PO, 112, ctx.cell.contribution_class) > 0.5))
        ev.exclusion = 1;
      // True when a contributor now pays nothing or a non-contributor now pays something; a change
      // of rate alone brings no cost.
      const bool stops_or_starts = (ev.A <= 0.00001) == (ctx.cell.contributing != 0);
      if (std::abs(PO(43) * PO(20)) > 0.00001 && stops_or_starts) ev.status_change_cost = PO(43);
    }
    // Added outside the eligibility block, so it counts even without other contributions, and
    // before the relief test, so it uses up the limit too.
    ev.pp_total += ev.insurance_credit;
    ev.pp_employee += ev.insurance_credit;

    const double R = ev.op_total * PP(39) + ev.pp_total * PP(40);
    if (R > 0.00001) {
      // Both per-person limits are summed and scaled to the unit. If relievable contributions are
      // 120 and the limit is 90, each kind that counts is multiplied by 0.75.
      const double L = (relief_limit(PP, 26, age) + relief_limit(PP, 34, age)) * s * I;
      if (R > L + 0.00001) {
        if (PP(39) > 0.5) ev.op_total *= L / R, ev.op_employee *= L / R;
        if (PP(40) > 0.5) ev.pp_total *= L / R, ev.pp_employee *= L / R;
      }
    }
    // Once the pension is in payment the pot holds yearly income, so contributions are divided by
    // the annuity price. This follows the relief test, whose limits are in the year's prices.
    const double deflator =
        ev.in_payment_now == 1 ? annuity_price_at(ctx) : ctx.run.base_price_level;
    ev.op_total /= deflator;
    ev.pp_total /= deflator;

    if (PO(23) > 0.5 && ev.exclusion == 0 && age < ctx.period.pension_age[1])
      accrual = earnings_related_accrual(ctx, w);
  }

  const int code = ctx.run.cp2_mode;
  const int annuity = ev.in_payment_now;
  // The year's accrual credited to a private pot, at the CP2 conversion rate.
  const double T = PO(23) > 0.5 && code >= 2 ? cp2_conversion_at(ctx) : 0.0;
  if (o.ModelOptions(11) > 0.5 || (ev.annuity_option == 1 && annuity == 1)) {
    if (annuity == 1) {
      for (int i = 1; i <= ev.nodes_in_use; ++i) ev.node[kOpNodes][i] *= 1.0 + PO(164);
    } else {
      grow_pot(ctx, ev, kOpNodes, 1.0 + PO(180), PO(182),
               PO(181) > 0.1 && ev.node[kOpNodes][1] > 0.05);
    }
    // Code 3 credits the accrual here in any case, codes 2 and 4 only in payment. Before payment,
    // code 4 credits the other pot below and code 2 keeps its own balance.
    const bool credit = PO(23) > 0.5 && (code == 3 || ((code == 2 || code == 4) && annuity == 1));
    const double v = credit ? accrual * T : 0.0;
    // When pooled or in payment, both kinds of contribution enter this pot. The next block
    // requires neither to hold, so nothing is added twice.
    const bool pooled = ctx.run.pooled == 1 || annuity == 1;
    double* amounts[] = {&ev.op_total, &ev.op_employee, &ev.pp_total, &ev.pp_employee};
    limit_contributions(ev, ev.node[kOpNodes], v, ev.op_cap, amounts, pooled ? 4 : 2);
    // Read only after the trimming, which changes these fields through the pointers.
    const double add = ev.op_total + (pooled ? ev.pp_total : 0.0);
    for (int i = 1; i <= ev.nodes_in_use; ++i) {
      double& pot = ev.node[kOpNodes][i];
      pot += v;
      // Growth and credit alone may pass the cap, for instance 98 plus 3 against 100. The pot is
      // then cut to 100, and the trimming has already set the contributions to zero.
      pot = pot > ev.op_cap ? ev.op_cap : pot + add;
    }
  }
  if (o.ModelOptions(26) > 0.5 && ctx.run.pooled == 0 && annuity == 0) {
    double g = 1.0 + PO(36);
    if (PO(14) > 0.1)
      g -= ctx.cell.self_employed == 1 ? o.SelfEmploymentOptions(25)
                                       : class_option(PO, 123, ctx.cell.contribution_class);
    // Very small pots grow without a draw, which avoids opening the node dimension for them.
    const double sigma = PO(15) > 0.1 && ev.node[kPpNodes][1] > 0.05 ? PO(37) : 0.0;
    grow_pot(ctx, ev, kPpNodes, g, sigma, sigma > 0.00001);
    const double v = PO(23) > 0.5 && code == 4 ? accrual * T : 0.0;
    double* amounts[] = {&ev.pp_total, &ev.pp_employee};
    limit_contributions(ev, ev.node[kPpNodes], v, ev.pp_cap, amounts, 2);
    for (int i = 1; i <= ev.nodes_in_use; ++i) {
      double& pot = ev.node[kPpNodes][i];
      const double y = pot + v;
      pot = y > ev.pp_cap ? ev.pp_cap : y + ev.pp_total;
    }
  }
  // The separate balance moves on only while it is not converted: at any time under code 1, and
  // under code 2 until the pension is taken up.
  if (PO(23) > 0.5 && (code == 1 || (code == 2 && paid == 0 && takeup == 0))) {
    const double growth = code == 1 && annuity == 1 ? PO(110) : PO(109);
    for (int i = 1; i <= ev.nodes_in_use; ++i)
      ev.node[kCp2Nodes][i] =
          std::min(ctx.layout.upper_cp2, ev.node[kCp2Nodes][i] * growth + accrual);
  }
}
