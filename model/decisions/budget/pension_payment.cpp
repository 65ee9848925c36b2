/*
 * Turns the stored start-of-year state into working balances, derives the pension income they pay,
 * and later adds the year's state pension rights. Loading comes first and fills node 1; on take-up
 * it also converts pots and part of wealth into yearly income. The insurance account is settled
 * next, since it can pay into wealth, and only then is income read. Accrual works on the rights
 * loaded here, so it must run after the payment step, which pays on rights before the year's
 * addition.
 */
#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "decisions/budget/decision_phases.h"

namespace {

// A position of 0 or less means the state is absent from this layout, and it then counts as zero.
double state_at(const DecisionWork& w, int position) {
  return position > 0 ? w.state_copy(position) : 0.0;
}

// Tax band of a lump sum taken at this age.
double lump_sum_tax_band(const DecisionContext& ctx) {
  const OptionRecord& PP = ctx.job.options.PolicyParameters;
  const int age = ctx.period.age;
  if (age < ctx.period.pension_age[3]) return PP(48);
  if (age < ctx.period.pension_age[4]) return PP(53);
  return PP(58);
}

// In a take-up year the op balance is built as an annual income; otherwise the stored values are
// carried over as they are. The balances after the branch are loaded in both cases.
void load_positions(const DecisionContext& ctx, DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  const OptionRecord& PO = o.PensionOptions;
  DecisionEvaluation& ev = w.ev;
  const DecisionStatePositions& now = ctx.layout.now;
  const double W = state_at(w, now.wealth);
  if (w.int_state(int_slot::kTakeUpNow) == 1) {
    const double A = annuity_price_at(ctx);
    const double k = ctx.run.pot_conversion_factor;
    const double t = lump_sum_tax_band(ctx);
    // Only positive wealth is annuitised, so debt stays whole. Wealth of 200 with a share of 0.25
    // gives up 50, which at an annuity price of 20 buys an income of 2.5.
    const double Lw = std::max(0.0, W) * PO(161);
    ev.node[kWealthNodes][1] = W - Lw;
    ev.node[kOpNodes][1] = Lw / A;
    if (o.ModelOptions(11) > 0.5) {
      const double P = state_at(w, now.op);
      // The pot splits into a lump sum, taxed and added to wealth, and a remainder turned into
      // income. A pot of 100 with share 0.25, factor 1, tax 0.2 and price 20 adds 20 to wealth and
      // 3.75 to income.
      ev.node[kWealthNodes][1] += P * PO(160) * k * (1.0 - t);
      ev.node[kOpNodes][1] += (1.0 - PO(160)) * P * k / A;
    }
    // When pooled there is no separate pp pot to convert. Otherwise it is emptied after
    // conversion, so that its value is not held twice.
    if (o.ModelOptions(26) > 0.5 && ctx.run.pooled == 0) {
      const double Q = state_at(w, now.pp);
      ev.node[kWealthNodes][1] += Q * PO(159) * k * (1.0 - t);
      ev.node[kOpNodes][1] += (1.0 - PO(159)) * Q * k / A;
      ev.node[kPpNodes][1] = 0.0;
    }
    // The CP2 value is converted (mode 2) or lapses into income: never loaded.
    if (ctx.run.cp2_mode == 2) ev.node[kOpNodes][1] += state_at(w, now.cp2) * cp2_conversion_at(ctx);
  } else {
    ev.node[kWealthNodes][1] = W;
    if (ev.annuity_option == 1) {
      if (o.ModelOptions(11) > 0.5 || ctx.cell.pension_in_payment == 1)
        ev.node[kOpNodes][1] = state_at(w, now.op);
      if (o.ModelOptions(26) > 0.5 && ctx.cell.pension_in_payment == 0 && ctx.run.pooled == 0)
        ev.node[kPpNodes][1] = state_at(w, now.pp);
    }
    if (now.cp2 > 0) ev.node[kCp2Nodes][1] = state_at(w, now.cp2);
  }
  if (now.business > 0) ev.node[kBusinessNodes][1] = state_at(w, now.business);
  if (now.cp1 > 0) ev.node[kCp1Nodes][1] = state_at(w, now.cp1);
  if (now.ui > 0) ev.node[kUiNodes][1] = state_at(w, now.ui);
  if (o.ModelOptions(47) > 0.5) ev.node[kIsaNodes][1] = state_at(w, now.isa);
}

void update_insurance_account(const DecisionContext& ctx, DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  if (ctx.run.ui_regime != 1 || ctx.period.age > nint(o.ModelOptions(5))) return;
  DecisionEvaluation& ev = w.ev;
  double& account = ev.node[kUiNodes][1];
  // Emptied before the employment test, so a self-employed person has no balance left to be paid
  // into wealth.
  if (ctx.cell.self_employed == 1) account = 0.0;
  if (w.int_state(int_slot::kEmployment1) < 1) {
    ev.node[kWealthNodes][1] += account;
    account = 0.0;
  } else {
    // Growth comes before the new contribution, and anything above the upper bound is dropped.
    account = std::min(ctx.layout.upper_ui,
                       account * (1.0 + o.EmploymentOptions(31)) + ev.ui_contribution1);
  }
}

// The CP1 amount of rights R, uprated to the year.
double cp1_amount(const DecisionContext& ctx, double R) {
  const OptionRecord& PO = ctx.job.options.PensionOptions;
  const int Y = ctx.period.years_since_base;
  // Splits the years since the base year into those before pension age, uprated at one rate, and
  // those after, at another. With pension age 65, age 70 and 10 years since the base, `m` is 4,
  // giving 4 and 6; at age 60 all 10 fall in the first. For years before the base both exponents
  // are zero or negative, so the amount is scaled back.
  const int m = ctx.period.pension_age[1] + Y - ctx.period.age - 1;
  int e1 = 0, e2 = 0;
  if (Y >= 0) {
    e1 = std::min(Y, std::max(0, m));
    e2 = Y - e1;
  } else {
    const int h = std::min(0, std::max(Y, m));
    e1 = Y - h;
    e2 = h;
  }
  const double G = std::pow(1.0 + PO(101), e1) * std::pow(1.0 + PO(102), e2);
  const double F = PO(95), M = PO(122), B1 = PO(93), B2 = PO(94);
  const double a = ctx.cell.adults;
  // Up to `F` the rights pay one pension pro rata: 30 of 40 gives three quarters. Below the
  // minimum `M` nothing is paid.
  if (R <= F) {
    if (!(M <= R + 0.00001)) return 0.0;
    const double B = B1 < (a - 1.0) * B2 ? B2 : B1;
    return B * R / F * G;
  }
  if (a < 1.5) return B1 * G;
  // Rights above `F` can earn a couple more than one pension if the excess itself reaches the
  // minimum. With `F` at 40, rights of 60 pay 1.5 times `B1`, never less than `B2`, and the
  // multiple stops at 2.
  if (M <= R - F + 0.00001) return std::max(std::min(2.0, R / F) * B1, B2) * G;
  return std::max(B2, B1) * G;
}

}  // namespace

// `status` is written only when the take-up income is too low, so the caller must set it
// beforehand.
void compute_pensions_in_payment(const DecisionContext& ctx, DecisionWork& w, int& status) {
  const JobOptions& o = ctx.job.options;
  DecisionEvaluation& ev = w.ev;
  load_positions(ctx, w);
  update_insurance_account(ctx, w);

  // The op balance is an income only once in payment; before that it is a pot and must not be
  // counted.
  ev.pension_income = ev.in_payment_now == 1 ? ev.node[kOpNodes][1] : 0.0;
  const double cp2_income =
      ev.in_payment_now == 1 && ctx.run.cp2_mode == 1 ? ev.node[kCp2Nodes][1] : 0.0;
  ev.state_pension_income = cp2_income;
  // This part depends on age alone and is paid whether or not the private pension has been taken
  // up.
  if (o.PensionOptions(21) > 0.5 && ctx.period.age >= ctx.period.pension_age[1])
    ev.state_pension_income += cp1_amount(ctx, ev.node[kCp1Nodes][1]);

  const OptionRecord& PP = o.PolicyParameters;
  if (PP(44) > 0.5 && w.int_state(int_slot::kTakeUpNow) == 1) {
    const int age = ctx.period.age;
    const double T = ctx.year_index * (PP(60) > 0.5 ? ctx.cell.adults : 1.0);
    // No minimum applies from this age on. Leaving here also means that the two checks below see
    // only younger ages.
    if (age >= ctx.period.pension_age[4]) return;
    if (age < ctx.period.pension_age[2])
      fatal_stop({"problem in evaluating timing of pension take-up"});
    const double minimum = age < ctx.period.pension_age[3] ? T * PP(43) : T * PP(49);
    if (ev.pension_income < minimum) status = 2;
  }
}

void accrue_state_pension_rights(const DecisionContext& ctx, DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  const OptionRecord& PO = o.PensionOptions;
  DecisionEvaluation& ev = w.ev;
  const int age = ctx.period.age;
  if (age > ctx.period.pension_age[1] + nint(PO(123)) || PO(21) <= 0.5) return;
  const double L = PO(96) * ctx.year_index;
  const bool window = nint(PO(99)) <= age && age <= nint(PO(100));
  // The credit depends on the person's age window or on the child's age, according to model option
  // 19, and adds at most one year.
  const int c = PO(98) > 0.5 && ((o.ModelOptions(19) < 0.5 && window) ||
                                 (o.ModelOptions(19) >= 0.5 &&
                                  ctx.cell.child_age_value <= nint(PO(132))))
                    ? 1
                    : 0;
  const Vec1<std::int32_t>& is = w.int_state;
  const double rights = ev.node[kCp1Nodes][1];
  const double cap = o.StatePensionOptions(6);
  int n = 0;
  if (o.ModelOptions(18) > 0.5) {
    const bool couple = ctx.cell.adults > 1.5;
    const int q1 = ev.earnings1 >= L ||
                   (is(int_slot::kEmployment1) == 0 && is(int_slot::kTraining) == 0 && PO(97) > 0.5);
    const int q2 = (couple && ev.earnings2 > L) || (is(int_slot::kEmployment2) == 0 && PO(97) > 0.5);
    // Below half the cap both adults can add a year, limited to the number of adults: two
    // qualifying adults plus a credit make 3, cut to 2. From half the cap on, at most one year is
    // added and the first adult's own test no longer counts.
    if (rights < 0.5 * cap)
      n = std::min(nint(ctx.cell.adults), q1 + q2 + c);
    else
      n = q2 || (couple && c == 1) ? 1 : 0;
  } else {
    n = rights < cap && (ev.unit_earnings >= L || (is(int_slot::kEmployment1) == 0 && PO(97) > 0.5) ||
                         (PO(98) > 0.5 && window))
            ? 1
            : 0;
  }
  // Eligibility was judged on node 1, and the same whole number of years is added to every node in
  // use.
  for (int i = 1; i <= ev.nodes_in_use; ++i) ev.node[kCp1Nodes][i] += n;
}
