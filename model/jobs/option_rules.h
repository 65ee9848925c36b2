#pragma once
#include "core/job.h"

// Walks the fixed sequence of consistency rules over the job's options: creates
// the warning log afresh, then each rule that holds prints its lines, repairs
// its options and logs its code; a combination that cannot be repaired is a
// fatal stop. Later rules see the repairs of earlier ones.
void apply_option_rules(Job& job);
