#include "decisions/grid/outturn_feature_checks.h"

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

void refuse_unserved_outturn_features(const Job& job) {
  const JobOptions& o = job.options;
  const int emax = nint(o.ModelOptions(5));
  // The training choice is listed only below Emax, where the next age still
  // has a training dimension; at a later first age the out-turn count would
  // double with nothing to fill the second half.
  if (o.ModelOptions(64) > 0.5 && nint(o.EducationOptions(22)) >= emax)
    fatal_stop({format("training is modelled (ModelOptions element 64) from age %d "
                       "(EducationOptions element 22), which is not below the maximum "
                       "employment age %d (ModelOptions element 5)",
                       nint(o.EducationOptions(22)), emax),
                "set the first training age below the maximum employment age, or switch "
                "training off, and restart"});
  // A participation decision carries the no-review weight of every rate on
  // both of its values, so its out-turns cannot be checked or normalised as
  // one distribution; without a moving contribution rate nothing lists them.
  if (o.PensionOptions(20) > 0.1)
    fatal_stop(
        {"pension participation as a state (PensionOptions element 20) is not supported "
         "by the expectations of this version of the model",
         "switch PensionOptions element 20 off and restart"});
  const int rates = nint(o.PensionOptions(51));
  if (o.PensionOptions(14) > 0.1 && (rates < 2 || rates > 5))
    fatal_stop({format("the contribution rate is a state (PensionOptions element 14) with %d "
                       "rates (PensionOptions element 51), but it needs 2 to 5",
                       rates),
                "set PensionOptions element 51 between 2 and 5 and restart"});
}
