#pragma once
// A person's labour states (`semp`, `pubsec`, `wage_offer`, `wage_offer2`)
// over the consecutive periods it is present beyond the years its records
// hold. The records are taken as given up to `records_complete_year`; each
// later period in which the person is still present takes the states of the
// period before, so the multinomial logit always finds the lagged states of
// the year it draws from, and a person who entered after the given years
// carries its entry states. Periods before the person's first period and from
// the first period it is absent (death, emigration) are left untouched. The
// simulation draws over these states period by period. Serial code only.

#include <cstdint>

#include "core/job.h"

void complete_labour_state_history(Job& job, std::int32_t row, int records_complete_year);
