#pragma once
// One tax pass of a unit's backward step: the unit's tax input built from
// the step's current values (the retired branch with zero earnings,
// contributions and employment codes), the taxes library called under the
// locking rule, the outputs split to model prices and the results stored at
// (row, t): `net`, the committed costs, the housing and investment amounts
// and the user-defined taxes. The split stays in the context for the
// end-of-year bookkeeping.

#include "simulation/backward/backward_step_context.h"

void run_backward_tax_pass(BackwardStep& b);
