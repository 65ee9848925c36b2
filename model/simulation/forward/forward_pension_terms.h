#pragma once
// Terms the pension procedures of the forward step share: the unit's age and
// year, its age of private pension receipt, the annuity and pot-unit prices,
// the value of the earnings-related state pension, and the test whether the
// unit pays contributions this period. Prices are checked where they are read:
// a price that is missing, zero or not finite is an error of the job's
// parameters and stops the run naming the table cell.

#include "core/nint.h"
#include "simulation/forward/forward_step_context.h"

namespace forward_pension {

inline int age(const ForwardStep& f) { return f.record(3); }
inline int state_pension_age(const ForwardStep& f) { return f.record(10); }
inline int years_held(const ForwardStep& f) { return f.job.population.years_held; }
inline bool has_next_column(const ForwardStep& f) { return f.g < years_held(f); }

// Age from which the unit receives its private pensions; re-read at every use
// because the receipt and marriage steps may move it.
inline int receipt_age(const ForwardStep& f) { return nint(f.job.population.prec(f.h, 1)); }

// Year index of the period's calendar year in the per-year series.
inline int year_index(const ForwardStep& f) {
  return f.record(6) - f.job.derived.first_series_year + 1;
}

inline double value_or_zero(const StoreArray2& a, int row, int col) {
  return a.present() ? a(row, col) : 0.0;
}
inline void set_if_present(StoreArray2& a, int row, int col, double v) {
  if (a.present()) a(row, col) = v;
}
inline void scale_if_present(StoreArray2& a, int row, int col, double factor) {
  if (a.present()) a(row, col) *= factor;
}

// The basic state pension's qualifying years, and the earnings-related state
// pension, are held and accrue under these switches.
inline bool basic_state_pension_on(const OptionRecord& PO) { return PO(21) > 0.5 || PO(22) > 0.5; }
inline bool earnings_related_pension_on(const OptionRecord& PO) {
  return PO(23) > 0.5 || PO(7) > 0.5;
}

// Price of one unit of weekly annuity income at an age index and year index.
double annuity_price(const ForwardStep& f, int age_idx, int year_idx);
// Price of one pot unit (pots before receipt are held in these units).
double pot_unit_price(const ForwardStep& f);

// Value of `cp2` units of the earnings-related state pension at the simulated
// age under the unit's pensionable-age rule; 0 when the job holds no factors
// (the pension-state modes that use the value always hold them).
double cp2_term(const ForwardStep& f, double cp2);

// The unit's personal-pension contribution category (1 to 5) in column g;
// any other value is refused, since the category selects option elements.
int contribution_category(const ForwardStep& f);

// The unit's personal contribution rate, the driver's per-row work value.
double& unit_contribution_rate(ForwardStep& f);

// Whether the unit pays pension contributions this period: before its receipt
// age (or after it when the policy allows), and when self-employed only if the
// self-employed contribute.
bool contributions_paid(const ForwardStep& f);

}  // namespace forward_pension
