#pragma once
// Small reads shared by the procedures of a unit's forward step: the unit's
// age, year and their indices from the period record, optional store
// variables that count as 0 when the job does not hold them, the next age's
// state bounds and the per-year series at a checked index.

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/event_table_reads.h"
#include "simulation/forward/forward_step_context.h"

namespace forward_reads {

// The marker of a state dimension that the grid of an age does not use.
inline constexpr double kUnusedBound = -999.0;

inline int age(const ForwardStep& f) { return f.record(3); }
inline int year(const ForwardStep& f) { return f.record(6); }
inline int state_pension_age(const ForwardStep& f) { return f.record(10); }
inline int year_index(const ForwardStep& f) {
  return f.record(6) - f.job.derived.first_series_year + 1;
}
inline int last_work_age(const ForwardStep& f) { return nint(f.job.options.ModelOptions(5)); }
inline int years_held(const ForwardStep& f) { return f.job.population.years_held; }
inline bool has_next_column(const ForwardStep& f) { return f.g < years_held(f); }
inline int receipt_age(const ForwardStep& f) { return nint(f.job.population.prec(f.h, 1)); }

// Stops unless a partner link names a row of the store (0: no partner). The
// bound is the rows held, not `unit_count`: the family steps of a period add
// their entrants (and marry them) above `unit_count`, which the driver raises
// only when the period ends.
inline void check_partner_row(const PopulationStore& p, std::int32_t h, std::int32_t partner,
                              const char* period) {
  if (partner < 0 || partner > p.age.extent(1))
    internal_error("row " + std::to_string(h) + " is linked to partner row " +
                   std::to_string(partner) + " " + period + ", of " +
                   std::to_string(p.age.extent(1)) + " rows held");
}

// Whether the reference adult is present in the next column.
inline bool present_next(const ForwardStep& f) {
  return has_next_column(f) && f.job.population.age(f.h, f.g1) > 0.5;
}

inline double value_or_zero(const StoreArray2& a, std::int32_t row, std::int32_t column) {
  return a.present() ? a(row, column) : 0.0;
}

inline double next_lower(const ForwardStep& f, int dimension) {
  return f.bounds(kLowerNext + dimension);
}
inline double next_upper(const ForwardStep& f, int dimension) {
  return f.bounds(kUpperNext + dimension);
}

// x within the next age's bounds of a dimension; a bound that carries the
// unused-dimension marker is not applied, so a variable outside the grid
// keeps its value instead of taking the marker.
inline double within_next_bounds(const ForwardStep& f, int dimension, double x) {
  const double lower = next_lower(f, dimension), upper = next_upper(f, dimension);
  if (upper != kUnusedBound) x = std::min(upper, x);
  if (lower != kUnusedBound) x = std::max(lower, x);
  return x;
}
inline double below_next_upper(const ForwardStep& f, int dimension, double x) {
  const double upper = next_upper(f, dimension);
  return upper != kUnusedBound ? std::min(upper, x) : x;
}

// Entry yi of per-year series k; an index outside the series stops the run.
inline double series(const ForwardStep& f, int k, int yi) {
  return table_at(f.job.derived.MacroYearSeries(k), "MacroYearSeries", yi);
}

}  // namespace forward_reads
