#include "decisions/solution/continuous_choice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/tax_interface_tables.h"
#include "decisions/optimiser/fn_minimise.h"

namespace {

// The candidate decision as the optimiser sees it, counting its trials and
// the tax calls of the outcome evaluations they run.
class CountedDecision {
 public:
  CountedDecision(CandidateDecision& d, ChoiceScratch& s) : d_(d), s_(s) {}
  std::int32_t trial_status(const Vec1<double>& x) {
    ++s_.optimiser_evaluations;
    const long before = s_.work.gate.evaluations;
    const std::int32_t status = d_.trial_status(x);
    if (s_.work.gate.evaluations > before) s_.tax_calls += s_.work.ev.tax_calls;
    return status;
  }
  // A value that is not a number would leave the searches comparing
  // nothing; it stops with the point and the decision.
  double trial_value(const Vec1<double>& x) {
    const double v = d_.trial_value(x);
    if (std::isnan(v)) stop_on_nan(x);
    return v;
  }

 private:
  [[noreturn]] void stop_on_nan(const Vec1<double>& x) const {
    const Vec1<double>& rs = s_.work.real_state;
    std::string decision;
    for (std::int64_t k = 1; k <= x.size(); ++k) decision += format(" %g", x(k));
    std::string state;
    for (int k = 1; k <= s_.work.int_state(int_slot::kStateCount); ++k)
      state += format(" %g", rs(real_slot::kState + k - 1));
    fatal_stop({"problem in evaluation of value function",
                "the value of a decision is not a number: state" + state + ", decision" +
                    decision + format(", leisure %g", rs(real_slot::kLeisure))});
  }

  CandidateDecision& d_;
  ChoiceScratch& s_;
};

std::int32_t start_evaluation(CandidateDecision& d, ChoiceScratch& s, const Vec1<double>& x,
                              double& lo, double& hi) {
  const std::int32_t status = d.start(x, lo, hi);
  s.tax_calls += s.work.ev.tax_calls;
  return status;
}

// Clears the work arrays for a new point. The stored points (from
// real_slot::kPoints on, (5 + D) M reals) are not cleared: the first outcome
// evaluation of every point is a full one, which stores every point block
// whole before the consumption bounds or the value read them, and a later
// evaluation reads only the blocks of that point; a refused first evaluation
// leaves a point count of 0, so nothing of them is read. Clearing them was a
// large share of the solve. A scratch that poisons them (tests) fills them
// with NaN instead, so that a read of a value this point did not write shows.
void clear_point_work(DecisionWork& w, bool poison) {
  w.int_state.fill(0);
  double* real = w.real_state.data();
  const std::int64_t fixed = std::min<std::int64_t>(real_slot::kPoints - 1, w.real_state.size());
  std::fill(real, real + fixed, 0.0);
  if (poison)
    std::fill(real + fixed, real + w.real_state.size(), std::numeric_limits<double>::quiet_NaN());
  w.gate = CandidateGateMemory{};
}

struct Active {
  bool A = false, B = false, C = false;
  int n() const { return 1 + A + B + C; }
};

}  // namespace

ChoiceCell make_choice_cell(const Job& job, const DecisionContext& ctx,
                            const DecisionValueInputs& value_inputs, Console& console,
                            int int_length, int real_length) {
  ChoiceCell c{job, ctx, value_inputs, console};
  c.int_length = int_length;
  c.real_length = real_length;
  c.age = ctx.period.age;
  c.last_working_age = nint(job.options.ModelOptions(5));
  c.last_age = nint(job.options.ModelOptions(7));
  c.year_row = tax_table_year_index(job, ctx.period.year, "the year of the age being solved");
  c.adults = ctx.cell.adults;
  c.contribution_class = ctx.cell.contribution_class;
  c.self_employed = ctx.cell.self_employed != 0;
  c.pension_in_payment = ctx.cell.pension_in_payment != 0;
  c.isa_position = ctx.layout.now.isa;
  if (job.options.PensionOptions(11) > 0.5)
    c.ft_column10 = financial_year_value(job, c.year_row, 10, "the pension earnings limits");
  if (job.options.ModelOptions(47) > 0.5)
    c.ft_column11 = financial_year_value(job, c.year_row, 11, "the ISA contribution limit");
  return c;
}

void CONTINUOUS_CHOICE(const ChoiceCell& cell, const ChoiceRequest& q, ChoiceComponents& io,
                       ChoiceResult& out, ChoiceScratch& s) {
  const JobOptions& o = cell.job.options;
  const OptionRecord& PO = o.PensionOptions;
  const OptionRecord& MO = o.ModelOptions;
  const OptionRecord& EO = o.ExpectationOptions;
  const OptionRecord& SE = o.SelfEmploymentOptions;

  // Active components.
  Active act;
  act.A = PO(11) > 0.5 && PO(13) > 0.5 && q.employment1 + q.employment2 >= 1 && q.regime >= 1;
  act.B = MO(47) > 0.5 && cell.age < cell.last_age;
  act.C = q.state[0] > std::max(10.0, EO(15)) && MO(33) > 0.5;
  if (!act.C) io.risky_share = 0.0;
  const double isa_state = cell.isa_position > 0 ? q.state[cell.isa_position - 1] : 0.0;

  // Bounds and start values.
  double lower_a = 0.0, upper_a = 0.0;
  if (act.A) {
    const int k = cell.contribution_class;
    if (cell.self_employed)
      lower_a = SE(24);
    else if (q.regime == 1)
      lower_a = PO(14) > 0.5 ? class_option(PO, 51, k) : PO(27);
    else if (q.regime == 2)
      lower_a = PO(14) > 0.5 ? class_option(PO, 144, k) : PO(145);
    else
      fatal_stop({"problem in evaluating limits for private pension contributions"});
    upper_a = PO(28);
  }
  const double lower_b = -(isa_state * EO(26));
  const double upper_b = EO(25) * cell.ft_column11 * cell.adults / 52.0;
  double fixed_b = 0.0;
  if (!act.B) {
    if (MO(47) > 0.5) {
      fixed_b = -(isa_state * EO(26));
      io.isa_contribution = fixed_b;
    } else {
      io.isa_contribution = 0.0;
    }
  }

  // The work arrays.
  DecisionWork& w = s.work;
  w.reserve(cell.int_length, cell.real_length, cell.ctx.run.max_points, cell.ctx.layout.next_count,
            cell.job.settings.tax_output_count);
  clear_point_work(w, s.poison_stored_points);
  Vec1<std::int32_t>& is = w.int_state;
  Vec1<double>& rs = w.real_state;
  is(int_slot::kObjective) = kObjectiveDecisionValue;
  is(int_slot::kFlagA) = act.A, is(int_slot::kFlagB) = act.B, is(int_slot::kFlagC) = act.C;
  is(int_slot::kStateCount) = q.D;
  is(int_slot::kEmployment1) = q.employment1;
  is(int_slot::kEmployment2) = q.employment2;
  is(int_slot::kTraining) = q.training;
  is(int_slot::kContributionRegime) = q.regime;
  is(int_slot::kTakeUpNow) = q.take_up;
  is(int_slot::kUnemploymentPass) = q.unemployment_pass;
  for (int k = 1; k <= q.D; ++k) rs(real_slot::kState + k - 1) = q.state[k - 1];
  rs(real_slot::kCompanionRate) = io.companion_rate;
  rs(real_slot::kTrainingState) = q.training_state;
  rs(real_slot::kLeisure) = q.leisure;
  rs(real_slot::kHours) = q.hours;
  rs(real_slot::kEarningsFactor1) = q.factor1;
  rs(real_slot::kEarningsFactor2) = q.factor2;
  rs(real_slot::kTrainingShare) = q.training_share;
  rs(real_slot::kFixedA) = act.A ? 0.0 : io.contribution_rate;
  rs(real_slot::kFixedB) = fixed_b;
  rs(real_slot::kFixedC) = 0.0;

  // The choice vector: consumption, then A, B, C when active.
  int n = act.n();
  auto pack = [&](const Active& a, double consumption) {
    n = a.n();
    Vec1<double>& x = s.x[n];
    Vec1<double>& lower = s.lower[n];
    Vec1<double>& upper = s.upper[n];
    x(1) = consumption, lower(1) = 0.0, upper(1) = 0.0;
    int k = 1;
    if (a.A) ++k, x(k) = io.contribution_rate, lower(k) = lower_a, upper(k) = upper_a;
    if (a.B) ++k, x(k) = io.isa_contribution, lower(k) = lower_b, upper(k) = upper_b;
    if (a.C) ++k, x(k) = io.risky_share, lower(k) = 0.0, upper(k) = 1.0;
  };
  // The components as x holds them.
  auto unpack = [&](const Active& a) {
    const Vec1<double>& x = s.x[n];
    int k = 1;
    if (a.A) io.contribution_rate = x(++k);
    if (a.B) io.isa_contribution = x(++k);
    if (a.C) io.risky_share = x(++k);
  };
  pack(act, 0.0);

  CandidateDecision decision(cell.ctx, cell.value_inputs, w, s.value);
  double lo = 0.0, hi = 0.0;
  std::int32_t status = start_evaluation(decision, s, s.x[n], lo, hi);

  // Repair an infeasible start: components above their lower bounds go down.
  if (status == 1) {
    bool moved = false;
    for (int k = 2; k <= n; ++k)
      if (s.x[n](k) > s.lower[n](k) + 1e-5) s.x[n](k) = s.lower[n](k), moved = true;
    if (moved) status = start_evaluation(decision, s, s.x[n], lo, hi);
  }

  // Contribution eligibility.
  if (status == 0 && PO(11) > 0.5 && cell.age <= cell.last_working_age) {
    const double m = std::max(rs(108), rs(109));
    const double F = cell.ft_column10;
    const bool allowed =
        ((!cell.pension_in_payment && q.take_up == 0) || o.PolicyParameters(59) > 0.5) &&
        q.regime != 0 && (!cell.self_employed || SE(2) > 0.5) && PO(32) * F < m && m < PO(33) * F;
    if (!allowed) {
      if (act.A) {
        unpack(act);  // keeps B and C as the start (or the repair) left them
        act.A = false;
        is(int_slot::kFlagA) = 0;
        rs(real_slot::kFixedA) = 0.0;
        rs(real_slot::kCompanionRate) = 0.0;
        io.contribution_rate = 0.0;
        pack(act, 0.0);
        // The outcome the start left was evaluated with contributions the
        // unit may not make: evaluate the start again without them.
        status = start_evaluation(decision, s, s.x[n], lo, hi);
      }
      io.companion_rate = 0.0;
      io.contribution_rate = 0.0;
    }
  }

  if (status == 2) {
    out.consumption = 0.0;
    out.value = -999.0;
  } else if (status == 1) {
    out.consumption = EO(11);
    s.x[n](1) = EO(11);
    out.value = decision.trial_value(s.x[n]);
  } else {
    Vec1<double>& x = s.x[n];
    x(1) = 0.5 * (lo + hi);
    s.lower[n](1) = lo;
    s.upper[n](1) = hi;
    for (int k = 1; k <= 10; ++k) rs(90 + k) = k <= n ? s.lower[n](k) : 0.0;
    CountedDecision counted(decision, s);
    const Objective objective{kObjectiveDecisionValue, CandidateDecisionRef(counted), {}};
    const OptimiserSettings settings{o.SolverOptions, o.EstimationOptions, cell.console};
    double f = 0.0;
    std::int32_t search_status = 0;
    FN_MINIMISE(n, s.lower[n], s.upper[n], x, f, 0, objective, settings, search_status,
                s.optimiser);
    out.value = -f;
    out.consumption = x(1);
  }
  if (status != 2) unpack(act);
  out.further1 = rs(401);
  out.further2 = rs(402);
}
