/*
 * Decides whether a trial decision is feasible, repeating the costly outcome evaluation only when
 * a component other than consumption has moved. The first call evaluates everything and fills the
 * gate memory in the work arrays; later trials compare their components with the stored ones and
 * either evaluate again or reuse the remembered status and bounds. Consumption is then tested
 * against those bounds, so a search over consumption alone costs little.
 */
#include "decisions/budget/candidate_gate.h"

#include <cmath>

#include "core/fatal.h"
#include "core/text.h"
#include "core/nint.h"
#include "decisions/budget/expectations_adjust.h"

// The tolerance is relative, about 1.5e-8 of the summed magnitudes. For 100 against 100.000001 the
// difference of 1e-6 is below the limit of about 3e-6, so the component counts as unchanged.
bool component_changed(double trial, double stored) {
  return std::abs(trial - stored) > (std::abs(trial) + std::abs(stored) + 1e-10) * 0x1p-26;
}

void CONSUMPTION_BOUNDS(const DecisionContext& ctx, const DecisionWork& work, double& lower,
                        double& upper, int& status) {
  const JobOptions& o = ctx.job.options;
  const int K = work.int_state(int_slot::kPointCount);
  const int M = ctx.run.max_points;
  // The six blocks below each span M elements whatever K is, so the whole of 6 * M must fit. The
  // product is taken in 64 bits to keep a large M from overflowing.
  if (K < 0 || K > M || real_slot::kPoints - 1 + 6 * static_cast<std::int64_t>(M) >
                            work.real_state.size())
    internal_error(format("consumption bounds given %d expectation points of at most %d in a "
                          "real state of %lld elements",
                          K, M, static_cast<long long>(work.real_state.size())));
  const double* base = &work.real_state(real_slot::kPoints);
  // Blocks lie M apart but only their first K elements are in use: with M = 100 and K = 40, block
  // 2 starts 200 elements after the base and covers 40.
  auto block = [&](int b) {
    return std::span<const double>(base + static_cast<std::ptrdiff_t>(b) * M,
                                   static_cast<std::size_t>(K));
  };
  ConsumptionBoundsInputs in;
  in.probability = block(0);
  in.resources = block(1);
  in.committed_costs = block(2);
  in.tax_intercept = block(3);
  in.tax_slope = block(4);
  in.wealth = block(5);
  in.deflator = spending_deflator(o.IndirectTaxParameters(2), ctx.period.years_since_base);
  in.last_age = ctx.period.age >= nint(o.ModelOptions(7));
  // Before the last age the floor is that of the following age index, so period 10 needs entry 11.
  // The last age has no successor and reads no floor.
  if (!in.last_age) {
    const Vec1<double>& floor = o.schedules.column11;
    const int next = ctx.period.period + 1;
    if (next < 1 || next > floor.size())
      fatal_stop({format("AgeSchedules column 11 has %lld ages: the wealth floor of age index %d "
                         "is missing",
                         static_cast<long long>(floor.size()), next)});
    in.wealth_floor = floor(next);
  }
  // upper is both input and output: its incoming value is handed on before the result overwrites
  // it.
  const ConsumptionBounds bounds = consumption_bounds(in, upper);
  lower = bounds.lower;
  upper = bounds.upper;
  status = bounds.status;
}

namespace {

// Written so that a bound that is not a number never passes as feasible.
bool within_bounds(double consumption, double lower, double upper) {
  // The margin widens the interval at both ends, so consumption that misses a bound by rounding
  // alone still passes.
  return lower <= consumption + kConsumptionMargin && consumption - kConsumptionMargin <= upper;
}

}  // namespace

void evaluate_candidate_decision(const DecisionContext& ctx, int n_choices,
                                 std::span<const double> choices, double& lower, double& upper,
                                 DecisionWork& work, int first_call, int& status) {
  status = 0;
  CandidateGateMemory& gate = work.gate;
  const Vec1<std::int32_t>& is = work.int_state;
  if (n_choices < 1 || static_cast<int>(choices.size()) < n_choices)
    internal_error(format("candidate decision given %d choices in a vector of %d", n_choices,
                          static_cast<int>(choices.size())));
  // Returns false when the outcome evaluation fails; the caller's bounds and those in the gate
  // then keep their earlier values. The outcome status is remembered either way, so an unchanged
  // trial can report the same failure again.
  auto outcome = [&](int changed_a, int changed_b, int changed_c) {
    EXPECTATIONS_ADJUST(ctx, n_choices, choices, work, first_call, changed_a, changed_b, changed_c,
                        status);
    ++gate.evaluations;
    gate.evaluated = true;
    gate.outcome_status = status;
    if (status != 0) return false;
    if (first_call == 1) gate.upper = upper;  // later trials start from the last bound
    CONSUMPTION_BOUNDS(ctx, work, gate.lower, gate.upper, gate.bounds_status);
    lower = gate.lower;
    upper = gate.upper;
    status = gate.bounds_status;
    return true;
  };

  // Returns ahead of the consumption test, so a starting decision outside its bounds is not
  // refused here.
  if (first_call == 1) {
    outcome(0, 0, 0);
    return;
  }
  if (!gate.evaluated)
    internal_error("candidate decision trial before the first evaluation of its grid point");

  // The front of the real state holds the stored choices, at the same 1-based positions as the
  // trial's.
  const Vec1<double>& rs = work.real_state;
  auto c = [&](int k) { return choices[static_cast<std::size_t>(k - 1)]; };
  auto moved = [&](int k) {
    if (k > n_choices)
      internal_error(format("candidate decision of %d choices has no component at position %d",
                            n_choices, k));
    return component_changed(c(k), rs(k)) ? 1 : 0;
  };
  int changed_a = 0, changed_b = 0, changed_c = 0;
  // Position 1 is consumption and is left out of the comparison. The optional components follow
  // without gaps, so each position depends on the flags before it: with A off and B and C on, B is
  // at 2 and C at 3; with only C on, C is at 2.
  int k = 1;
  if (is(int_slot::kFlagA) == 1) k = 2, changed_a = moved(2);
  if (is(int_slot::kFlagB) == 1) k += 1, changed_b = moved(k);
  if (is(int_slot::kFlagC) == 1) changed_c = moved(k + 1);

  if (changed_a == 0 && changed_b == 0 && changed_c == 0) {
    // The outcome of the last evaluation stands; consumption is still held to
    // the interval it allows.
    ++gate.reused;
    // Checked before the bounds are read, because after a failed outcome they still belong to an
    // earlier evaluation.
    if (gate.outcome_status != 0) {
      status = gate.outcome_status;
      return;
    }
    lower = gate.lower;
    upper = gate.upper;
    status = gate.bounds_status;
  } else if (!outcome(changed_a, changed_b, changed_c)) {
    return;
  }
  // Reached with new and reused bounds alike; a nonzero status from the bounds themselves is kept,
  // not overwritten.
  if (status == 0 && !within_bounds(c(1), lower, upper)) status = kConsumptionInfeasible;
}
