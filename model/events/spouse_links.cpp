/*
 * Finds partners by rounded unit identifier and keeps the data of couples consistent. A search
 * either scans the column or asks a sorted index, and both give the lowest other row, or one past
 * the row limit when there is none. Linking two adults first fixes the reference adult, whose age
 * selects the state bounds, then merges the two rows' holdings within those bounds. A separate
 * pass over the reference period may hand the lead to the partner and align receipt ages and
 * retirement.
 */
#include "events/spouse_links.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/step_records.h"
#include "numerics/age_year_pension_ages.h"

namespace {

[[noreturn]] void spouse_not_found(std::int32_t row) {
  fatal_stop({"problem in identifying spouse of benefit unit reference person", kContactSupport,
              std::to_string(row)});
}

// The row asked for may lie beyond row_limit but must be inside the store. A limit of zero or less
// passes, and the search then finds nobody.
void check_column(const PopulationStore& p, std::int32_t period, std::int32_t row,
                  std::int32_t row_limit) {
  if (period < 1 || period > p.ben_unit.extent(2) || row < 1 || row > p.ben_unit.extent(1) ||
      row_limit > p.ben_unit.extent(1))
    fatal_stop({"spouse search asked for row " + std::to_string(row) + " in column " +
                    std::to_string(period) + " among rows 1 to " + std::to_string(row_limit) +
                    "; the store holds " + std::to_string(p.ben_unit.extent(1)) + " rows and " +
                    std::to_string(p.ben_unit.extent(2)) + " columns",
                kContactSupport});
}

}  // namespace

// The index is a snapshot: it must be rebuilt after ben_unit changes in this column, since rows
// within the limit are answered from partner_ without reading the store again.
void SpouseIndex::build(const PopulationStore& p, std::int32_t period, std::int32_t row_limit) {
  check_column(p, period, 1, row_limit);
  period_ = period;
  row_limit_ = row_limit;
  entries_.resize(static_cast<std::size_t>(std::max(row_limit, 0)));
  for (std::int32_t i = 1; i <= row_limit; ++i)
    entries_[static_cast<std::size_t>(i - 1)] = {nint64(p.ben_unit(i, period)), i};
  // Pairs compare by identifier and then by row, so each group is contiguous with its lowest row
  // first. Both the partner pass below and the binary search in find depend on this order.
  std::sort(entries_.begin(), entries_.end());
  // In a group sorted by row the first row's partner is the second, every
  // other row's the first; a row alone has none.
  partner_.assign(entries_.size(), row_limit + 1);
  for (std::size_t first = 0; first < entries_.size();) {
    std::size_t end = first + 1;
    while (end < entries_.size() && entries_[end].first == entries_[first].first) ++end;
    if (end - first > 1) {
      const std::int32_t lowest = entries_[first].second;
      // For a group of rows 1, 3 and 6, row 1 gets 3, while rows 3 and 6 both get 1.
      partner_[static_cast<std::size_t>(lowest - 1)] = entries_[first + 1].second;
      for (std::size_t j = first + 1; j < end; ++j)
        partner_[static_cast<std::size_t>(entries_[j].second - 1)] = lowest;
    }
    first = end;
  }
}

std::int32_t SpouseIndex::find(const PopulationStore& p, std::int32_t row) const {
  if (row >= 1 && row <= row_limit_) return partner_[static_cast<std::size_t>(row - 1)];
  const long long id = nint64(p.ben_unit(row, period_));
  // Row 0 sorts before every stored row of this identifier, so the search lands on the lowest row
  // of the group.
  auto it =
      std::lower_bound(entries_.begin(), entries_.end(), std::pair<long long, std::int32_t>{id, 0});
  for (; it != entries_.end() && it->first == id; ++it)
    if (it->second != row) return it->second;
  return row_limit_ + 1;
}

void SPOUSE_FIND(const Job& job, std::int32_t period, std::int32_t row, std::int32_t& found_row,
                 std::int32_t row_limit, std::int32_t* not_found) {
  const PopulationStore& p = job.population;
  check_column(p, period, row, row_limit);
  if (not_found) *not_found = 0;
  // Identifiers are compared after rounding, so 3.6 and 4.4 both belong to unit 4.
  const long long id = nint64(p.ben_unit(row, period));
  for (std::int32_t i = 1; i <= row_limit; ++i)
    if (i != row && nint64(p.ben_unit(i, period)) == id) {
      found_row = i;
      return;
    }
  // One past the limit is written even when the run is about to stop or the flag is set, so
  // callers must test the flag or the limit before using it as a row.
  found_row = row_limit + 1;
  if (!not_found) spouse_not_found(row);
  *not_found = 1;
}

void SPOUSE_FIND(const Job& job, const SpouseIndex& index, std::int32_t row,
                 std::int32_t& found_row, std::int32_t* not_found) {
  const PopulationStore& p = job.population;
  // The period and limit come from the index, so the row is checked against the same column that
  // was indexed.
  check_column(p, index.period(), row, index.row_limit());
  if (not_found) *not_found = 0;
  found_row = index.find(p, row);
  if (found_row <= index.row_limit()) return;
  if (!not_found) spouse_not_found(row);
  *not_found = 1;
}

int earliest_retirement_age(const Job& job) {
  return job.options.EmploymentOptions(12) > 0.5 ? job.settings.earliest_pension_age
                                                 : nint(job.options.EmploymentOptions(9));
}

// The order of steps matters: the reference adult is chosen from the separate human capitals
// before they are averaged, and cp2 is merged before the pension caps that subtract it. Row a
// collects most of the sums, and the later steps copy the bounded result to both rows.
void link_couple(Job& job, std::int32_t a, std::int32_t b, std::int32_t t) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  if (a < 1 || b < 1 || a > p.age.extent(1) || b > p.age.extent(1) || t < 1 ||
      t > p.age.extent(2) || !p.spouse_link.present())
    fatal_stop({"couple link asked for rows " + std::to_string(a) + " and " + std::to_string(b) +
                    " in column " + std::to_string(t) +
                    ", outside the store or without partner links",
                kContactSupport});
  // Step 1-2.
  p.spouse_link(b, t) = a;
  p.spouse_link(a, t) = b;
  // A tie keeps a, so the order of the arguments decides between equals.
  const std::int32_t ref = p.humcap(b, t) > p.humcap(a, t) ? b : a;
  const std::int32_t other = ref == a ? b : a;
  p.ben_unit(a, t) = p.ben_unit(b, t) = p.psnno(ref);
  p.region(other, t) = p.region(ref, t);
  // Step 3.
  const std::int32_t k = nint(p.age(ref, t) - o.ModelOptions(6)) + 1;
  std::int32_t age = 0, year = 0, pension_age = 0, rule = 0;
  derive_age_year_and_pension_ages(
      job, k, p.bcohort(ref), age, year,
      {.state_pension_age = &pension_age, .state_pension_age_rule = &rule});
  // Both adults are bounded by the grid at the reference adult's age, even when the partner's age
  // differs.
  const StateBoundsRecord bounds = state_bounds_record(job, k);
  auto LO = [&](int d) { return bounds(kLowerNow + d); };
  auto HI = [&](int d) { return bounds(kUpperNow + d); };
  const int mode = job.settings.pension_state_mode;
  // Called only in modes 3 and 4, so the factor table may stay empty in other modes.
  auto cap_factor = [&] {
    const Array2<double>& f = job.pension_revaluation_factors;
    if (k < 1 || k > f.extent(1) || rule < 1 || rule > f.extent(2))
      fatal_stop({"pension cap factors hold no value for age index " + std::to_string(k) +
                      " and pension-age rule " + std::to_string(rule),
                  kContactSupport});
    return f(k, rule);
  };
  // Steps 4-5.
  if (p.OPpen.present()) {
    // Only a holds the sum here; the cap below writes it to both rows. OPpenb is not capped, and b
    // keeps its own amount.
    p.OPpen(a, t) += p.OPpen(b, t);
    p.OPpenb(a, t) += p.OPpenb(b, t);
  }
  if (p.PPpen.present()) {
    p.PPpen(a, t) += p.PPpen(b, t);
    p.PPpenb(a, t) += p.PPpenb(b, t);
  }
  if (p.cp1.present()) p.cp1(a, t) = p.cp1(b, t) = p.cp1(a, t) + p.cp1(b, t);
  if (p.cp2.present()) p.cp2(a, t) += p.cp2(b, t);
  // Step 6.
  if ((mode == 1 || mode == 2) && p.cp2.present())
    p.cp2(a, t) = p.cp2(b, t) = std::min(HI(8), p.cp2(a, t));
  // Read after the merge and any cap, so this is the couple's total. In modes other than 1 and 2
  // only row a carries that total.
  const double cp2_a = p.cp2.present() ? p.cp2(a, t) : 0.0;
  const double X39 = o.PensionOptions(39), X40 = o.PensionOptions(40), X41 = o.PensionOptions(41);
  // Steps 7-8; the caps touch the pots that are held.
  if (p.OPpen.present()) {
    // In mode 3 the merged cp2 uses up part of the room: a bound of 50 with cp2 3 and factor 20
    // gives 50 - 60 = -10, which the floor on the next line turns into 0.
    const double bound = mode == 3 ? HI(5) - cp2_a * cap_factor() : HI(5);
    p.OPpen(a, t) = p.OPpen(b, t) = std::max(0.0, std::min({bound, X41, X40, p.OPpen(a, t)}));
  }
  if (p.PPpen.present()) {
    const double bound = mode == 4 ? HI(6) - cp2_a * cap_factor() : HI(6);
    p.PPpen(a, t) = p.PPpen(b, t) = std::max(0.0, std::min({bound, X41, X39, p.PPpen(a, t)}));
  }
  // Step 9.
  if (p.obw.present())
    p.obw(a, t) = p.obw(b, t) = std::min(HI(7), std::max(0.0, p.obw(a, t) + p.obw(b, t)));
  if (p.isa.present()) p.isa(a, t) = p.isa(b, t) = std::min(HI(9), p.isa(a, t) + p.isa(b, t));
  if (p.dppart.present()) p.dppart(b, t) = p.dppart(a, t);
  if (p.PPcr.present()) p.PPcr(b, t) = p.PPcr(a, t);
  // Step 10.
  if (p.unempins.present()) {
    // b's balance goes into a's wealth before wealth is summed and bounded in step 12, so it is
    // kept when b's entry is overwritten with a's.
    p.w(a, t) += p.unempins(b, t);
    p.unempins(b, t) = p.unempins(a, t);
  }
  // Step 11.
  const double ha = p.humcap(a, t), hb = p.humcap(b, t);
  // Averages only when both are positive: 1 and 3 give 2, 0 and 3 give 3. When neither is
  // positive, b's value is taken.
  const double h = ha > 0.0 && hb > 0.0 ? 0.5 * (ha + hb) : ha > 0.0 ? ha : hb;
  p.humcap(a, t) = p.humcap(b, t) = h;
  // Step 12.
  p.w(a, t) = p.w(b, t) = std::min(HI(1), std::max(LO(1), p.w(a, t) + p.w(b, t)));
  // Unlike w, the w2 total is not held to the state bounds.
  p.w2(a, t) = p.w2(b, t) = p.w2(a, t) + p.w2(b, t);
}

void harmonise_couple_attributes(Job& job) {
  PopulationStore& p = job.population;
  const int R = p.reference_period;
  const int Ep = job.settings.earliest_pension_age;
  const int Er = earliest_retirement_age(job);
  for (std::int32_t i = 1; i <= p.unit_count; ++i) {
    // Selects the reference adult of a couple. If the lead passes to a partner in a later row, the
    // loop can meet the couple again from that side.
    if (!(p.na(i, R) > 1.5 && nint64(p.psnno(i)) == nint64(p.ben_unit(i, R)))) continue;
    const std::int32_t J = p.spouse_link.present() ? p.spouse_link(i, R) : 0;
    if (J == 0) fatal_stop({"spouse not pre-allocated 7 - please contact TOVEK for support"});
    // Strictly past: an age equal to the receipt age does not count, and a receipt age of 999
    // keeps the adult not past.
    auto past = [&](std::int32_t x) { return nint(p.age(x, R)) > nint(p.prec(x, 1)); };
    const bool i_past = past(i), J_past = past(J);
    if (i_past != J_past) {
      if (!i_past) {
        p.ben_unit(i, R) = p.ben_unit(J, R) = p.psnno(J);
        // One year below the current age makes past() true for this adult from now on: age 63 gets
        // receipt age 62. Adults not above Ep keep their receipt age.
        if (nint(p.age(i, R)) > Ep) p.prec(i, 1) = p.age(i, R) - 1.0;
        if (nint(p.age(i, R)) > Er) p.ret(i, R) = p.ret(J, R);
      } else {
        if (nint(p.age(J, R)) > Ep) p.prec(J, 1) = p.age(J, R) - 1.0;
        if (nint(p.age(J, R)) > Er) p.ret(J, R) = p.ret(i, R);
      }
    } else if (nint(p.ret(i, R)) != nint(p.ret(J, R))) {
      // Receipt is alike, so retirement decides: the retired partner takes the lead, and the other
      // retires only when older than Er.
      if (nint(p.ret(i, R)) == 0) {
        p.ben_unit(i, R) = p.ben_unit(J, R) = p.psnno(J);
        if (nint(p.age(i, R)) > Er) p.ret(i, R) = 1.0;
      } else if (nint(p.age(J, R)) > Er) {
        p.ret(J, R) = 1.0;
      }
    }
  }
}
