/*
 * Searches for the wealth at the start of a period that the backward step reproduces. Each pass
 * takes the wealth in the cell w(r, T) as the guess P, decides at it, runs the backward step,
 * which leaves its result V in the same cell, and then overwrites the cell with a damped move from
 * P towards V. P must therefore be read before the callees run.
 */
#include "simulation/unit_step/unit_wealth_iteration.h"

#include <algorithm>
#include <cmath>

#include "core/nint.h"
#include "events/period_records.h"

namespace {

// Larger than a real change, so the first step cannot pass for an oscillation.
constexpr double kNoChange = 9e10;   // the previous change before the first step
constexpr double kConverged = 0.01;  // a change below this ends the iteration
constexpr double kFirstDamping = 0.9;
constexpr double kDampingCut = 0.3;
constexpr double kLowestDamping = 0.25;
constexpr int kStepsBeforeCut = 80;
constexpr int kStepsAfterCut = 50;

}  // namespace

void iterate_unit_wealth(Job& job, SimulationWork& work, const UnitStepCallees& callees,
                         BackwardTurn& turn, UnitPeriodRecord& record, UnitPeriodFactors& factors,
                         const AgeStateBounds& bounds) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const std::int32_t r = turn.row, C = turn.column, T = turn.target;
  const int receipt_column = record(2) + 1;
  const double tolerance = nint(o.SimulationFrameOptions(38));
  const int step_limit = nint(o.SimulationFrameOptions(39));
  // Without solved decisions there are no rules to interpolate: the unit's
  // decisions stay as they stand.
  const bool solved = job.settings.uses_solved_decisions == 1;

  auto decide = [&] {
    if (solved) callees.interpolate(job, work, r, C, T, record, factors, bounds);
  };
  auto backward = [&] { callees.backward_step(job, work, r, C, T, record, factors, bounds); };

  double lambda = kFirstDamping, O = kNoChange, P = 0.0, V = 0.0, W = 0.0;
  // k counts steps since the start or the last restart; n stays -1 until the change is first
  // within tolerance, then counts the further steps.
  int k = 0, n = -1;
  bool done = false;
  // The retirement path from this age on, and a fresh measurement from it.
  auto adopt_retirement_and_restart = [&] {
    copy_bu_period_range(job, r, C, turn.age, turn.window.lower, turn.window.upper);
    backward();
    turn.receipt_age = turn.age;
    P = p.w(r, T);
    decide();
    backward();
    V = p.w(r, T);
    W = V - P;
    k = 0;
    lambda = kFirstDamping;
    O = kNoChange;
    n = -1;
  };

  while (true) {
    P = p.w(r, T);
    // Put back before each pass, as the column may have been changed by the previous one.
    p.prec(r, receipt_column) = turn.receipt_age;
    decide();
    backward();
    V = p.w(r, T);
    W = V - P;
    ++k;

    if (std::abs(W) < tolerance) {
      bool judged = false;
      if (turn.second_turn_with_alternative) {
        if (o.EmploymentOptions(8) > 0.5 && p.emp1(r, T) < 0.5 && p.ret(r, T + 1) < 0.5)
          adopt_retirement_and_restart();
        if (o.PolicyParameters(44) > 0.5 && o.EmploymentOptions(12) < 0.5 &&
            turn.age < nint(p.prec(r, 1))) {
          adopt_retirement_and_restart();
          if (std::abs(W) < kConverged)
            done = true;
          else
            n = 0;
          judged = true;
        }
      }
      if (!judged) {
        if (std::abs(W) < kConverged)
          done = true;
        else if (n == -1)
          n = 0;
      }
    }

    if (n > step_limit) return;  // the wealth keeps the last result

    // A change of sign without shrinking is an oscillation; a step count above 80 cuts the damping
    // as well.
    if (std::abs(W) < kNoChange - 1.0 &&
        ((std::abs(W) >= std::abs(O) && W * O < 0.0 && k > 1) || k > kStepsBeforeCut)) {
      // The damping goes 0.9, 0.6, 0.3, so the third cut ends the iteration.
      lambda -= kDampingCut;
      if (lambda < kLowestDamping) {
        // Decides once more so that the decisions belong to the midpoint.
        p.w(r, T) = (P + V) / 2.0;
        decide();
        done = true;
      } else {
        p.w(r, T) = P + lambda * W;
        O = W;
      }
      // After a cut at 81 steps, the next one by count comes 31 steps later.
      k = std::min(k, kStepsAfterCut);
    } else {
      p.w(r, T) = P + lambda * W;
      O = W;
    }

    if (n >= 0) ++n;
    if (done) return;
  }
}
