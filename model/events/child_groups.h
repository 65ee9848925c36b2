#pragma once
// Child groups of a row: group k (1..G, G = NINT(DemographicOptions 7)) holds
// the children born while the parent was about DemographicOptions 7 + 2k
// years old, in child places P_k + 1 .. P_k + NINT(DemographicOptions 6 + 2k).
// A child whose parent was aged F at its birth belongs to the group whose
// window holds F: group 1 from 0, group k from U_(k-1) + 1, up to U_k =
// trunc((reference age k + reference age k+1) / 2 + 0.01), the last group up
// to the highest model age. Reads options only.

#include "core/job.h"

int child_group_count_of(const Job& job);
// U_k of the group windows.
int child_group_window_top(const Job& job, int group);
// The group whose window holds the birth age F, 0 when none does.
int child_group_of_birth_age(const Job& job, int F);
// The child places of the groups before `group`.
int child_places_before(const Job& job, int group);
int child_places_of(const Job& job, int group);
int child_reference_age(const Job& job, int group);
