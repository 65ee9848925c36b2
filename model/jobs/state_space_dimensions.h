#pragma once
#include "core/job.h"

// From the job's options: the shock nodes, whether the two private pension
// kinds share a state dimension, the pension-state mode (with the revaluation
// factors of modes 2 to 4), the employment option mode and the number of state
// dimensions of the grid. Needs earliest_pension_age and child_group_count.
void derive_state_space_dimensions(Job& job);
