#pragma once
// The labour-market history of each person of a starting cross-section: the
// four labour states (self-employed, public sector, own wage offer, partner's
// wage offer) are simulated age by age from the lowest model age with the
// multinomial logit and the row's `labour_status_draws`, and the draws are
// renewed until the state at the current age is the one observed in the data
// (at most 999 histories; the last one stands). The accepted history fills the
// labour states of the years up to the reference year, replacing the observed
// ones; a partner's row then takes the unit's offers of its reference adult at
// the reference year, as the yearly draws write them on both rows in every
// later year. Then, unless the driver projects period by period, the labour states
// are carried through the projected years. Main thread only: every renewed
// draw comes from the run's uniform generator, reseeded on entry.

#include <cstdint>

#include "core/job.h"

void initialise_labour_status(Job& job, std::int32_t period_by_period);

// The history of one person (row) with its current draws, at age indices
// 1..n + 1 of the four state vectors (each resized to n + 1): exposed for the
// tests and for callers that need one history.
struct LabourHistory {
  Vec1<double> semp, pubsec, wage_offer, wage_offer2;
};
void simulate_labour_history(const Job& job, std::int32_t row, std::int32_t education_level,
                             std::int32_t n, LabourHistory& history);
