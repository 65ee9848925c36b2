#include "events/marriage_merge.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/balance_caps.h"
#include "events/child_groups.h"
#include "events/marriage_transfer.h"
#include "events/partner_rows.h"
#include "numerics/age_year_pension_ages.h"

namespace {

double largest_entry(const Array3<double>& h, std::int32_t row, int place) {
  double largest = h(row, 1, place);
  for (int s = 2; s <= h.extent(2); ++s) largest = std::max(largest, h(row, s, place));
  return largest;
}

void clear_place(Array3<double>& h, std::int32_t row, int place) {
  for (int s = 1; s <= h.extent(2); ++s) h(row, s, place) = 0.0;
}

void check_places(const Array3<double>& h, std::int32_t row, int last_place) {
  if (row < 1 || row > h.extent(1) || last_place > h.extent(3))
    fatal_stop({"child place " + std::to_string(last_place) + " of row " + std::to_string(row) +
                    " lies outside the child consumption records (" + std::to_string(h.extent(3)) +
                    " places)",
                kContactSupport});
}

// True when partner s still has to step and close its year y as a single of
// its own unit that marries r: its flag of year y is still positive (1 to be
// stepped, 2 not yet carried into the year).
bool partner_year_pending(const PopulationStore& p, std::int32_t r, std::int32_t s,
                          std::int32_t y, const Array2<std::int32_t>& flags) {
  const int n = y + 1;
  return p.age(s, y) > 0.5 && flags(s, y) > 0 && nint64(p.ben_unit(s, y)) == nint64(p.psnno(s)) &&
         nint(p.na(s, y)) == 1 && nint(p.na(s, n)) == 2 && p.spouse_link(s, n) == r;
}

}  // namespace

void move_child_history(Job& job, std::int32_t from, std::int32_t to, int a, int from_age,
                        int to_age) {
  Array3<double>& h = job.population.child_birth_periods;
  const int M = nint(job.options.DemographicOptions(6));
  const int g = child_group_for_transfer(job, from_age - a);
  const int d_from = from_age - child_reference_age(job, g);
  if (d_from < 0 || d_from > M) return;
  const int from_first = child_places_before(job, g) + 1;
  const int from_last = from_first + child_places_of(job, g) - 1;
  check_places(h, from, from_last);
  int source = 0;
  for (int place = from_first; place <= from_last && source == 0; ++place)
    if (largest_entry(h, from, place) > 0.01) source = place;
  if (source == 0) return;
  const int g_to = to_age == from_age ? g : child_group_for_transfer(job, to_age - a);
  const int d_to = to_age - child_reference_age(job, g_to);
  int target = 0;
  if (d_to >= 0 && d_to <= M) {
    const int to_first = child_places_before(job, g_to) + 1;
    const int to_last = to_first + child_places_of(job, g_to) - 1;
    check_places(h, to, to_last);
    for (int place = to_first; place <= to_last && target == 0; ++place)
      if (largest_entry(h, to, place) < 0.01) target = place;
  }
  if (target > 0) {
    const int last = std::min(std::min(d_from, d_to) + 1, static_cast<int>(h.extent(2)));
    for (int s = 1; s <= last; ++s) h(to, s, target) = h(from, s, source);
    for (int s = d_from + 2; s <= d_to + 1 && s <= h.extent(2); ++s)
      h(to, s, target) = h(from, d_from + 1, source);
  }
  clear_place(h, from, source);
}

void merge_units_on_marriage(Job& job, std::int32_t r, std::int32_t y, std::int32_t calendar_year,
                             int records_complete_year, Array2<std::int32_t>& flags) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int n = y + 1;
  const std::int32_t s = p.spouse_link(r, n);
  // Step 1: the couple's next year is already set: the partner was carried
  // into it (its flag is no longer the opening 2) by the merge at the other
  // adult's closing, by the cross-section steps, or by the couple's own step
  // of that year, which clears the flag again. A 2 is the simulation's opening
  // mark of a year in which the row is present but not yet carried: it must
  // not stop the merge, or neither adult is ever admitted to the couple's
  // next year. Once the couple's next year has been stepped its flags are 0,
  // and a second merge then (after a re-projection of one adult's year) would
  // count the couple's resources twice.
  if (p.age(s, n) > 0.5 && flags(s, n) != 2) return;
  // Until both adults' years are stepped there is nothing to merge: the
  // partner, single in year y and the reference adult of its own unit, is
  // stepped later (an older adult is reached later in the age loop, and an
  // adult of the same age may not have closed yet), or is to be projected
  // again after the match of pension status. Its own closing finds this
  // adult's year done and merges then. Marking the next year now would let
  // the couple's next year start from one adult's resources.
  if (partner_year_pending(p, r, s, y, flags)) return;
  // Step 2. The match of pension status marks both adults' year -1.
  const bool matched = flags(s, y) == -1 || flags(s, n) == -1;
  std::int32_t k = r, other = s;
  double l = 1.0;
  if (matched || calendar_year < records_complete_year) {
    if (nint64(p.ben_unit(r, n)) != nint64(p.psnno(r))) std::swap(k, other);
    if (!matched && nint(p.age(k, y)) < nint(p.prec(k, 1)) &&
        nint(p.age(other, y)) >= nint(p.prec(other, 1))) {
      const int age_idx = nint(p.age(other, n) - o.ModelOptions(6) + 1.0);
      // The annuity factor of the joining adult's next age over the earliest-age factor.
      l = annuity_factor_at(job, age_idx, calendar_year - job.derived.first_series_year + 2) /
          job.settings.pension_scale_value;
      p.prec(other, 1) = 999.0;
    }
  } else {
    std::int32_t chosen;
    if (nint(p.ret(r, n)) == nint(p.ret(s, n)))
      chosen = p.humcap(s, n) > p.humcap(r, n) ? s : r;
    else
      chosen = p.ret(r, n) > 0.5 ? r : s;
    p.ben_unit(r, n) = p.ben_unit(s, n) = p.psnno(chosen);
    k = chosen;
    other = chosen == r ? s : r;
  }
  // Step 3.
  p.spouse_link(r, n) = s;
  p.spouse_link(s, n) = r;
  p.region(r, n) = p.region(s, n) = p.region(k, n);
  // Step 4: both adults' years are done.
  flags(r, y) = 0;
  flags(s, y) = 0;
  for (std::int32_t x : {r, s}) {
    if (p.age(x, n) > 0.5)
      flags(x, n) = 1;
    else if (!(nint(p.age(x, y)) == nint(p.death_age(x)) ||
               nint(p.age(x, y) + 1.0) == nint(p.emig_age(x))))
      marital_transition_problem();
  }
  // Step 5: the keeping adult's data.
  const int pk = nint(p.age(k, y) - o.ModelOptions(6)) + 1;
  std::int32_t A = 0, year_k = 0, rule = 0, latest = 0, spa = 0;
  derive_age_year_and_pension_ages(
      job, pk, p.bcohort(k), A, year_k,
      {.state_pension_age = &spa, .state_pension_age_rule = &rule, .latest_pension_age = &latest});
  const AgeBounds bounds = next_age_bounds(job, pk);
  // Step 6-7.
  p.ret(other, n) = p.ret(k, n);
  if (p.OPpen.present()) p.OPpen(r, n) = l * p.OPpen(other, n) + p.OPpen(k, n);
  if (p.PPpen.present()) p.PPpen(r, n) = l * p.PPpen(other, n) + p.PPpen(k, n);
  if (p.cp1.present()) p.cp1(r, n) = p.cp1(s, n) = p.cp1(r, n) + p.cp1(s, n);
  if (p.cp2.present()) p.cp2(r, n) += p.cp2(s, n);
  // Step 8: caps on row r, the results written to both rows.
  PensionCapInputs caps;
  caps.A = A;
  caps.P = nint(p.prec(r, 1));
  caps.c2 = p.cp2.present() ? p.cp2(r, n) : 0.0;
  caps.t = cp2_cap_factor(job, pk, rule);
  cap_pension_items(job, r, y, caps, bounds);
  for (StoreArray2* a : {&p.OPpen, &p.PPpen, &p.cp2})
    if (a->present()) (*a)(s, n) = (*a)(r, n);
  // Step 9.
  if (p.obw.present())
    p.obw(r, n) = p.obw(s, n) = std::min(bounds.U[7], std::max(0.0, p.obw(r, n) + p.obw(s, n)));
  if (p.isa.present()) p.isa(r, n) = p.isa(s, n) = std::min(bounds.U[9], p.isa(r, n) + p.isa(s, n));
  if (p.dppart.present()) p.dppart(s, n) = p.dppart(r, n);
  if (p.PPcr.present()) p.PPcr(s, n) = p.PPcr(r, n);
  // Step 10.
  if (p.unempins.present()) {
    p.w(r, n) += p.unempins(s, n);
    p.unempins(s, n) = p.unempins(r, n);
  }
  // Step 11.
  const double hr = p.humcap(r, n), hs = p.humcap(s, n);
  p.humcap(r, n) = p.humcap(s, n) = hr > 0.0 && hs > 0.0 ? 0.5 * (hr + hs) : hr > 0.0 ? hr : hs;
  // Step 12.
  p.w(r, n) = p.w(s, n) = std::min(bounds.U[1], std::max(bounds.L[1], p.w(r, n) + p.w(s, n)));
  // Step 13: value items from row r's items, on the keeping adult's receipt age.
  set_value_items_and_total_wealth(job, r, y, A, nint(p.prec(k, 1)), pk, year_k);
  for (StoreArray2* a : {&p.OPpenb, &p.PPpenb, &p.w2})
    if (a->present()) (*a)(s, n) = (*a)(r, n);
  // Step 14: wage offers.
  if (A < nint(o.ModelOptions(5)) && o.EmploymentOptions(3) > 0.5 && o.ModelOptions(45) > 0.5 &&
      p.hlthstate.present()) {
    const int h = nint(o.HealthOptions(12));
    if (nint(p.hlthstate(r, n)) > h && p.wage_offer.present())
      p.wage_offer(r, n) = p.wage_offer(s, n) = 1.0;
    if (nint(p.hlthstate(s, n)) > h && o.EmploymentOptions(4) > 0.5 && p.wage_offer2.present())
      p.wage_offer2(r, n) = p.wage_offer2(s, n) = 1.0;
  }
  // Step 15: the joining adult's children.
  const int M = nint(o.DemographicOptions(6));
  if (o.ConsumptionOptions(1) > 0.5 && M >= 0 && p.child_birth_periods.present()) {
    const Array3<double>& slots = job.innovations.children_by_age;
    const int a_o = nint(p.age(other, y)), a_k = nint(p.age(k, y));
    const int column = job.derived.table_age_offset + nint(p.age(other, y) - o.ModelOptions(6)) + 1;
    if (other > slots.extent(1) || column < 1 || column > slots.extent(2) ||
        M + 1 > slots.extent(3))
      fatal_stop({"marriage of row " + std::to_string(r) + " reads the child-slot history of row " +
                      std::to_string(other) + " at age column " + std::to_string(column) +
                      ", outside the innovations",
                  kContactSupport});
    for (int a = 0; a <= M; ++a)
      if (slots(other, column, a + 1) > 0.5) move_child_history(job, other, k, a, a_o, a_k);
  }
}
