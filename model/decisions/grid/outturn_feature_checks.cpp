#include "decisions/grid/outturn_feature_checks.h"

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/state_switches.h"

namespace {

// The result caches of the decision evaluation hold at most this many
// quadrature nodes.
constexpr int kMaxQuadratureNodes = 17;

// Only a job that solves the life-cycle problem (ModelOptions 28) evaluates
// decisions over the nodes.
bool solves_life_cycle(const JobOptions& o) { return o.ModelOptions(28) > 0.1; }

void refuse_quadrature_outside_caches(const JobOptions& o) {
  const int nodes = nint(o.ExpectationOptions(4));
  if (!solves_life_cycle(o) || (nodes >= 1 && nodes <= kMaxQuadratureNodes)) return;
  fatal_stop({format("the continuous shocks take %d Gauss-Hermite nodes (ExpectationOptions "
                     "element 4), but the expectations hold 1 to %d",
                     nodes, kMaxQuadratureNodes),
              format("set ExpectationOptions element 4 between 1 and %d and restart",
                     kMaxQuadratureNodes)});
}

void refuse_unserved_training(const JobOptions& o) {
  if (!state_switch::training(o)) return;
  const int training_age = nint(o.EducationOptions(22));
  const int first_age = nint(o.ModelOptions(6)), terminal_age = nint(o.ModelOptions(7));
  // The decision evaluation has no training rule: with training switched on
  // (above 0.5) it stops at the first age solved at or below the training
  // age. The solver evaluates every age from the first below the terminal.
  if (o.ModelOptions(64) > 0.5 && solves_life_cycle(o) && first_age < terminal_age &&
      training_age >= first_age)
    fatal_stop({"training code is out of date - please contact TOVEK for support"});
  // The training choice is listed only below Emax, where the next age still
  // has a training dimension; at a later first age the out-turn count would
  // double with nothing to fill the second half.
  const int emax = nint(o.ModelOptions(5));
  if (training_age >= emax)
    fatal_stop({format("training is modelled (ModelOptions element 64) from age %d "
                       "(EducationOptions element 22), which is not below the maximum "
                       "employment age %d (ModelOptions element 5)",
                       training_age, emax),
                "set the first training age below the maximum employment age, or switch "
                "training off, and restart"});
}

void refuse_unserved_pension_states(const JobOptions& o) {
  // Participation moves only with the contribution rate: its two decision
  // out-turns are listed by the contribution-rate stage.
  if (state_switch::pension_participation(o) && !state_switch::contribution_rate(o))
    fatal_stop({"pension participation is a state (PensionOptions element 20) but the "
                "contribution rate is not (PensionOptions element 14)",
                "make the contribution rate a state as well, or switch participation off, and "
                "restart"});
  const int rates = nint(o.PensionOptions(51));
  if (state_switch::contribution_rate(o) && (rates < 2 || rates > 5))
    fatal_stop({format("the contribution rate is a state (PensionOptions element 14) with %d "
                       "rates (PensionOptions element 51), but it needs 2 to 5",
                       rates),
                "set PensionOptions element 51 between 2 and 5 and restart"});
}

}  // namespace

void refuse_unserved_outturn_features(const Job& job) {
  const JobOptions& o = job.options;
  refuse_quadrature_outside_caches(o);
  refuse_unserved_training(o);
  refuse_unserved_pension_states(o);
}
