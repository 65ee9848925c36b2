#pragma once
// The expected final earnings behind a defined-benefit right of the starting
// cross-section: the adult's labour-market and family path is simulated from
// next year up to the scheme's pension age many times, the earnings of the
// last years with earnings are averaged in each trial and valued with the
// annuity price of the age before them, and the trials are averaged.
//
// The draws come from the run's uniform generator, not from the stored
// innovations: the generator seeds itself once (from the clock, or from the
// seed a test injects) and every call continues its stream, so calls within
// one clock tick never repeat each other's draws.

#include <array>
#include <cstdint>
#include <functional>

#include "core/job.h"

// The labour states (self-employed, public sector, wage offer, partner's wage
// offer) of the simulated unit.
using LabourStates = std::array<double, 4>;

// The event routines one simulated year calls, taken as callables so that the
// imputation can run on the routines of the events subsystem as they stand
// and tests can follow a path by hand.
struct MonteCarloEventRoutines {
  // Next year's adults and children (one count per child group) from one
  // uniform draw.
  std::function<void(const Job& job, std::int32_t age, std::int32_t year, double cohort,
                     std::int32_t education, double adults_now, const Vec1<double>& children_now,
                     double draw, double& adults_next, Vec1<double>& children_next)>
      composition;
  // Next year's labour states from the multinomial logit and one uniform draw.
  std::function<void(const Job& job, std::int32_t age, std::int32_t year, std::int32_t education,
                     const LabourStates& now, double draw, double adults_next, LabourStates& next)>
      labour_status;
  // Next year's potential earnings from the wage profiles and one standard
  // normal draw; `employment` is this year's share of full-time work.
  std::function<double(const Job& job, std::int32_t age, std::int32_t year, std::int32_t education,
                       const LabourStates& now, double adults_now, double potential_now,
                       double employment, double z, const LabourStates& next, double adults_next)>
      wage_from_profiles;
};

// The routines of the events subsystem: household composition from its
// composition draw, the labour states from the multinomial logit and the
// potential earnings from the wage profiles.
MonteCarloEventRoutines events_monte_carlo_routines();

// Returns the expectation (0 when the adult is at or past the scheme's
// pension age). `age` is the adult's age at the reference period.
void simulate_unit_outcome_monte_carlo(const Job& job, std::int32_t age, double self_employed,
                                       double public_sector, double wage_offer,
                                       double partner_wage_offer, double adults,
                                       double potential_earnings, double cohort,
                                       std::int32_t education, double& result,
                                       const MonteCarloEventRoutines& routines);
