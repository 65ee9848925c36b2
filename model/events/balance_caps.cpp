/*
 * Cuts the pension items, w and the other balances of one row in column y + 1 back to the bounds
 * of the next age, then derives pension values and total wealth from what remains. A caller loads
 * an AgeBounds, may halve its pension entries, and hands it to cap_pension_items and
 * clamp_single_unit_balances. set_value_items_and_total_wealth takes no bounds and reads the
 * balances as they stand, so it has to follow the capping. Table lookups outside their extents
 * stop the job.
 */
#include "events/balance_caps.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

AgeBounds next_age_bounds(const StateBoundsRecord& record) {
  AgeBounds b;
  for (int k = 1; k <= 11; ++k) {
    b.L[static_cast<std::size_t>(k)] = record(kLowerNext + k);
    b.U[static_cast<std::size_t>(k)] = record(kUpperNext + k);
  }
  return b;
}

AgeBounds next_age_bounds(const Job& job, int age_idx) {
  return next_age_bounds(state_bounds_record(job, age_idx));
}

// Halves in place, so call it once for each loaded AgeBounds: a second call would turn 100 into
// 25.
void halve_single_pension_bounds(const Job& job, AgeBounds& bounds) {
  if (job.options.PensionOptions(17) > 0.5) {
    bounds.U[5] *= 0.5;
    bounds.U[6] *= 0.5;
  }
}

double cp2_cap_factor(const Job& job, int age_idx, int rule) {
  const int mode = job.settings.pension_state_mode;
  // Tested before the range check because modes 0 and 1 need no table. The 0 makes the offset c2 x
  // t vanish in cap_pension_items.
  if (mode < 2) return 0.0;
  const Array2<double>& f = job.pension_revaluation_factors;
  if (age_idx < 1 || age_idx > f.extent(1) || rule < 1 || rule > f.extent(2))
    fatal_stop({"pension cap factors hold no value for age index " + std::to_string(age_idx) +
                    " and pension-age rule " + std::to_string(rule) + " (table " +
                    std::to_string(f.extent(1)) + " x " + std::to_string(f.extent(2)) + ")",
                kContactSupport});
  return f(age_idx, rule);
}

void cap_pension_items(Job& job, std::int32_t r, std::int32_t y, const PensionCapInputs& in,
                       const AgeBounds& b) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int mode = job.settings.pension_state_mode;
  const double X39 = o.PensionOptions(39), X40 = o.PensionOptions(40), X41 = o.PensionOptions(41);
  const int n = y + 1;
  // The part of a pot's bound used up by cp2. It can exceed the bound (12 x 10 against 100), which
  // is why the pot limits below are floored at 0.
  const double offset = in.c2 * in.t;
  const bool op = p.OPpen.present(), pp = p.PPpen.present(), cp2 = p.cp2.present();
  // Strict, so a unit with A equal to P is already in receipt.
  if (in.A < in.P) {
    if ((mode == 1 || mode == 2) && cp2) p.cp2(r, n) = std::min(b.U[8], p.cp2(r, n));
    if (op)
      p.OPpen(r, n) =
          std::max(0.0, std::min({mode == 3 ? b.U[5] - offset : b.U[5], X41, X40, p.OPpen(r, n)}));
    if (pp)
      p.PPpen(r, n) =
          std::max(0.0, std::min({mode == 4 ? b.U[6] - offset : b.U[6], X41, X39, p.PPpen(r, n)}));
    return;
  }
  // In receipt every private item is capped against the occupational bound.
  if (mode == 1 && cp2) p.cp2(r, n) = std::min(b.U[8], p.cp2(r, n));
  // OPpen is capped first because PPpen only gets the room it leaves. With U5 = 100, an offset of
  // 30 and OPpen 60, PPpen may keep 100 - 60 - 30 = 10. Reading OPpen before its own cap would
  // make that room too small.
  if (op && (mode == 3 || (mode == 2 && o.ModelOptions(11) > 0.5))) {
    const double kept = std::max(0.0, std::min({b.U[5] - offset, X40, X41, p.OPpen(r, n)}));
    p.OPpen(r, n) = kept;
    if (pp)
      p.PPpen(r, n) = std::max(0.0, std::min({b.U[5] - kept - offset, X40, X41, p.PPpen(r, n)}));
  } else if (op) {
    const double kept = std::max(0.0, std::min({b.U[5], X40, X41, p.OPpen(r, n)}));
    p.OPpen(r, n) = kept;
    if (pp) p.PPpen(r, n) = std::max(0.0, std::min({b.U[5] - kept, X40, X41, p.PPpen(r, n)}));
  } else if (pp && (mode == 2 || mode == 4)) {
    p.PPpen(r, n) = std::max(0.0, std::min({b.U[5] - offset, X40, X41, p.PPpen(r, n)}));
  } else if (pp) {
    p.PPpen(r, n) = std::max(0.0, std::min({b.U[5], X40, X41, p.PPpen(r, n)}));
  }
}

// Only w and obw have a floor; cp1, isa and unempins are just cut from above. The cap of cp1 is
// half of StatePensionOptions 6, not a state bound.
void clamp_single_unit_balances(Job& job, std::int32_t r, std::int32_t y, const AgeBounds& b) {
  PopulationStore& p = job.population;
  const int n = y + 1;
  p.w(r, n) = std::min(b.U[1], std::max(b.L[1], p.w(r, n)));
  if (p.cp1.present())
    p.cp1(r, n) = std::min(0.5 * job.options.StatePensionOptions(6), p.cp1(r, n));
  if (p.obw.present()) p.obw(r, n) = std::min(b.U[7], std::max(0.0, p.obw(r, n)));
  if (p.isa.present()) p.isa(r, n) = std::min(b.U[9], p.isa(r, n));
  if (p.unempins.present()) p.unempins(r, n) = std::min(b.U[10], p.unempins(r, n));
}

double value_item_factor(const Job& job, int A, int P_value, int age_idx, int calendar_year) {
  if (A < P_value) return job.settings.pension_scale_value;
  // The year index counts from 1 and refers to the next year, hence + 2: with a first series year
  // of 2000, calendar year 2020 gives index 22, the column of 2021.
  return annuity_factor_at(job, age_idx + 1, calendar_year - job.derived.first_series_year + 2);
}

double annuity_factor_at(const Job& job, int i, int j) {
  const Array2<double>& annuity = job.derived.AgeYearDemographicProfiles(2);
  if (i < 1 || i > annuity.extent(1) || j < 1 || j > annuity.extent(2))
    fatal_stop({"annuity factor asked for age index " + std::to_string(i) + " and year index " +
                    std::to_string(j) + ", outside the annuity factor table (" +
                    std::to_string(annuity.extent(1)) + " x " + std::to_string(annuity.extent(2)) +
                    ")",
                kContactSupport});
  return annuity(i, j);
}

void set_value_items_and_total_wealth(Job& job, std::int32_t r, std::int32_t y, int A, int P_value,
                                      int age_idx, int calendar_year) {
  PopulationStore& p = job.population;
  const int n = y + 1;
  // Starts again from w on each call, so repeating the call after a balance changed does not count
  // anything twice. With w = 100, pots of 10 and 5 and F = 4, w2 is 100 + 40 + 20 = 160.
  double w2 = p.w(r, n);
  if (p.OPpen.present() || p.PPpen.present()) {
    const double F = value_item_factor(job, A, P_value, age_idx, calendar_year);
    if (p.OPpen.present()) {
      p.OPpenb(r, n) = p.OPpen(r, n) * F;
      w2 += p.OPpenb(r, n);
    }
    if (p.PPpen.present()) {
      p.PPpenb(r, n) = p.PPpen(r, n) * F;
      w2 += p.PPpenb(r, n);
    }
  }
  if (p.isa.present()) w2 += p.isa(r, n);
  if (p.obw.present()) w2 += p.obw(r, n);
  p.w2(r, n) = w2;
}
