#pragma once
// The unit-wide status procedures of a forward step: the age of private
// pension receipt and next period's retirement indicator, the matching of
// pension status when a single reference adult marries, and the labour and
// training indicators of the period and the next one.

#include <cstdint>

#include "core/job.h"
#include "simulation/forward/forward_step_context.h"

void pension_receipt_age_and_retirement(ForwardStep& f);  // prec(h, 1), ret(h, g1)
void match_pension_status_at_marriage(ForwardStep& f);    // prec, ben_unit, flags, emp1, ret
void read_status_indicators(ForwardStep& f);              // *_now, *_next, wage_offer_now

// Whether the forward step of the unit of reference row h in column g looks
// at the row of a partner who joins it next period (the matching of pension
// status at marriage). Inside the parallel loop this reads only the partner's
// projection flag of the period, which no unit of the loop changes (the
// closing of a marriage runs after the loop); the partner's other cells are
// read and written only when that flag is 0, that is when the partner's
// period is already projected and the partner is not stepped in the loop.
bool forward_step_reaches_partner(const Job& job, std::int32_t h, std::int32_t g);
