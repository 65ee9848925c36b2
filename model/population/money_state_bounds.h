#pragma once
// Bringing the money states of one row and year column inside the state-grid
// bounds of the row's age and inside the pension caps, before a simulation
// starts from the row: a held population when it is fitted to the simulation
// frame, and each record of the starting cross-section after its imputation.
// Optional variables are read as 0 and left unwritten when the store does not
// hold them.

#include "core/job.h"

// What the bounding of one row reads besides the store: the bounds of the
// row's age (11 slots, -999 where a dimension is not in use), the factor of
// one unit of cp2 at the age under the row's pension-age rule, the lower
// bound of resources of the age (AgeSchedules column 11) and the factor s of
// the pension bounds (half the adults when PensionOptions 17 is on, else 1).
struct MoneyStateLimits {
  const Vec1<double>* lower = nullptr;
  const Vec1<double>* upper = nullptr;
  double cp2_factor = 0.0;
  double resource_floor = 0.0;
  double pension_scale = 1.0;
};

// The limits of age index `age_idx` and pension-age rule `rule` for a unit of
// `adults` adults; stops naming the age when the age schedules or the cp2
// value factors do not cover it.
MoneyStateLimits money_state_limits(const Job& job, int age_idx, int rule, double adults,
                                    const Vec1<double>& lower, const Vec1<double>& upper);

// A held row past the last working age: cp2, w, isa and the pensions.
// `floor_pensions` gives the variant of the starting cross-section, in which
// every personal pension and the occupational pension of the cp2-offset case
// are floored at 0.
void bound_retired_money_states(const Job& job, PopulationStore& s, int row, int col,
                                const MoneyStateLimits& limits, bool floor_pensions);

// The pension pots of a working-age row, by whether its pension is in payment.
void bound_working_pensions(const Job& job, PopulationStore& s, int row, int col,
                            const MoneyStateLimits& limits, bool in_payment);

// A held row of working age: w, isa, obw, unempins and the pensions.
void bound_working_money_states(const Job& job, PopulationStore& s, int row, int col,
                                const MoneyStateLimits& limits, bool in_payment);

// The money states a couple's partner row repeats from its reference adult's
// row in column `col` (w, w2, isa, obw, unempins, cp1, cp2, dppart, PPcr and
// the pensions), where the store holds them: the unit's money is held once,
// on both rows alike.
void repeat_unit_money_states(PopulationStore& s, int reference_row, int partner_row, int col);
