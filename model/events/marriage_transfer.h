#pragma once
// The hand-over of a grown child's consumption history: the parent row's
// grown_child_row names the adult row made for a child who has outgrown
// dependent age; the history of the last occupied place of the child group
// whose children are now of the oldest dependent age is written into
// cons_ind of that row, from the child's birth period to the current one,
// and the place is cleared.
//
// The write reaches another unit's row, so inside the parallel loop over
// units the call is deferred (DeferredUnitCalls) and run after the loop in
// row order.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

void transfer_spouse_data_on_marriage(Job& job, std::int32_t row, std::int32_t period,
                                      Vec1<std::int32_t>& grown_child_row);

// The group whose birth-age window holds F, or the fatal stop of a child
// history that fits no group.
int child_group_for_transfer(const Job& job, int F);
