/*
 * Removes emigrating units from one year column by one of two routes, chosen by calendar year.
 * Recorded years clear the rows whose stored emigration age matches. Later years turn the tables
 * into places and caps, gather a snapshot of the rows in parallel, then run the draws one after
 * another, since each acceptance changes the counts the next is tested against. Clearing an
 * accepted unit's records is put off and done in parallel, so the draws must ask for it before
 * reading a partner that is still waiting.
 */
#include "events/international_migration.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/parallel_rows.h"
#include "events/event_table_reads.h"

namespace {

// The optional per-year arrays an emigrant leaves behind.
template <typename Store>
auto optional_year_arrays(Store& p) {
  // Pointers of one type, so callers can loop over them; zero_columns skips the arrays that are
  // not present.
  return std::array{&p.cp1,   &p.cp2,      &p.dppart,   &p.ind_eff,    &p.isa,        &p.obw,
                    &p.OPpen, &p.OPpenb,   &p.PPpen,    &p.PPpenb,     &p.PPcr,       &p.pubsec,
                    &p.semp,  &p.training, &p.unempins, &p.wage_offer, &p.wage_offer2};
}

// The flags are optional, and any row or column outside their extents is skipped.
void clear_flags(Array2<std::int32_t>* flags, int row, int from, int to) {
  if (flags == nullptr || row > flags->extent(1)) return;
  for (int c = from; c <= to && c <= flags->extent(2); ++c) (*flags)(row, c) = 0;
}

void zero_columns(StoreArray2& a, int row, int from, int to) {
  if (!a.present() || row > a.extent(1)) return;
  for (int c = from; c <= to && c <= a.extent(2); ++c) a(row, c) = 0.0;
}

void zero_columns(StoreArray3& a, int row, int from, int to) {
  if (!a.present() || row > a.extent(1)) return;
  for (int g = 1; g <= a.extent(3); ++g)
    for (int c = from; c <= to && c <= a.extent(2); ++c) a(row, c, g) = 0.0;
}

// An emigrant's records of years t..T.
void clear_emigrant(PopulationStore& p, int row, int t, Array2<std::int32_t>* flags) {
  const int T = p.years_held;
  for (StoreArray2* a :
       {&p.age, &p.na, &p.nk, &p.region, &p.ben_unit, &p.eqs, &p.humcap, &p.ret, &p.w, &p.w2})
    zero_columns(*a, row, t, T);
  clear_flags(flags, row, t, T);
  for (StoreArray2* a : optional_year_arrays(p)) zero_columns(*a, row, t, T);
  zero_columns(p.nkd_all, row, t, T);
  // Children counted by group stay with the year of leaving.
  zero_columns(p.nk_all, row, t + 1, T);
}

struct Origin {
  bool immigrant;
  int type;  // 1..K for an earlier immigrant
};

// The row's origin; false where the origin type is none of 1..K.
bool known_origin(const Job& job, int row, int K, Origin& origin) {
  const PopulationStore& p = job.population;
  origin = {false, 0};
  // An immigration age above -0.5 marks an immigrant; any other row is a native with type 0 and
  // passes.
  if (!(p.immig_age(row) > -0.5)) return true;
  const int k = p.immig_type.present() ? nint(p.immig_type(row)) : 1;
  origin = {true, k};
  // The type is handed back even when it is refused, because origin_of needs it to choose its
  // message.
  return (k == 1 || k == 2) && k <= K;
}

Origin origin_of(const Job& job, int row, int K) {
  Origin origin;
  if (known_origin(job, row, K, origin)) return origin;
  // A type other than 1 or 2 is unknown in itself; type 2 with K = 1 exists but exceeds the job's
  // types, and gets the longer message.
  if (origin.type != 1 && origin.type != 2)
    fatal_stop({"problem identifying region of origin for migrant"});
  fatal_stop({"problem identifying region of origin for migrant",
              "origin type " + std::to_string(origin.type) + " of row " + std::to_string(row) +
                  ", expected at most " + std::to_string(K) + " origin types"});
}

// Works from the age in column t - 1: a row aged 29 there with a recorded emigration age of 30 is
// treated in column t. Flags are cleared to the last column, the arrays in column t only, and age
// stays as it is.
void remove_recorded_emigrants(Job& job, int t, Array2<std::int32_t>* flags) {
  PopulationStore& p = job.population;
  const int T = p.years_held;
  parallel_for_rows(1, p.unit_count, [&](int, std::int64_t row) {
    const auto q = static_cast<int>(row);
    if (nint(p.age(q, t - 1) + 1) != nint(p.emig_age(q))) return;
    clear_flags(flags, q, t, T);
    for (StoreArray2* a : {&p.region, &p.humcap, &p.ret, &p.w}) zero_columns(*a, q, t, t);
    for (StoreArray2* a : optional_year_arrays(p)) zero_columns(*a, q, t, t);
  });
}

struct EmigrationTargets {
  int R = 0, K = 0;
  Array2<int> places;         // E(r, b)
  std::vector<int> type_cap;  // I(k)
  int native_cap = 0;         // M
  int persons = 0;            // P
};

EmigrationTargets emigration_targets(const Job& job, int year) {
  const OptionRecord& eo = job.options.EconomyOptions;
  const MigrationTables& m = job.migration;
  EmigrationTargets g;
  g.R = job.settings.region_count;
  // A product of 0 still leaves one origin type.
  g.K = nint(eo(67) * eo(66)) + 1;
  // The year is clamped to the table's range, then counted from 1: for a range of 2010 to 2015,
  // 2012 gives 3, 2020 gives 6 and 2005 gives 1.
  const int e = nint(std::min(eo(69), std::max(static_cast<double>(year), eo(68))) - eo(68) + 1);
  const int s = nint(std::min(eo(71), std::max(static_cast<double>(year), eo(70))) - eo(70) + 1);
  const double per_row = job.options.SimulationFrameOptions(1);
  // Written as "not greater than 0" so that a NaN stops here too, before it is used as a divisor.
  if (!(per_row > 0.0))
    fatal_stop({"element 1 of SimulationFrameOptions (persons per simulated row, " +
                    std::to_string(per_row) + ") must be positive for international migration",
                "please revise model parameters and restart"});
  g.places.resize(g.R, 6);
  int total = 0;
  for (int r = 1; r <= g.R; ++r)
    for (int b = 1; b <= 6; ++b) {
      // The table counts persons and a place is one simulated row, hence the division; 100 persons
      // at 1 per row give 101 places.
      g.places(r, b) = nint(1.01 * table_at(m.M6, "EmigrationTable", b, e, r) / per_row);
      total += g.places(r, b);
    }
  g.type_cap.assign(static_cast<std::size_t>(g.K) + 1, 0);
  int immigrant_caps = 0;
  for (int k = 1; k <= g.K; ++k) {
    g.type_cap[k] = nint(table_at(m.M4, "EmigrantOriginShares", s, k) * total);
    immigrant_caps += g.type_cap[k];
  }
  // Natives get what the shares leave: 2 places and a type 1 share of 1.0 give a native cap of 0.
  g.native_cap = total - immigrant_caps;
  // Takes the factor 1.01 out again: two cells of 101 places make 202 and ask for 200 persons, so
  // the draws can end with places left over.
  g.persons = nint(total / 1.01);
  return g;
}

// If q has reached its prec by year t and the partner has not, the partner's becomes the partner's
// age at the time q reached it. With q aged 29 in t - 1 and prec 29, a partner aged 39 with prec
// 45 gets 39 + 29 - 29 = 39.
void align_partner_pension_age(PopulationStore& p, int q, int partner, int t) {
  if (nint(p.age(q, t - 1) + 1) >= nint(p.prec(q, 1)) &&
      nint(p.age(partner, t - 1) + 1) < nint(p.prec(partner, 1)))
    p.prec(partner, 1) = p.age(partner, t - 1) + p.prec(q, 1) - p.age(q, t - 1);
}

// The emigrants accepted by the draws whose records of t..T are still to be
// cleared. The draws read of a row only what the clearing leaves (its mark of
// emigration is set at once), except a partner's age: a draw that meets a
// partner still waiting clears everything pending first, in order. The units
// waiting share no row, so their records are cleared in parallel.
class PendingEmigrants {
 public:
  PendingEmigrants(PopulationStore& p, int t, Array2<std::int32_t>* flags)
      : p_(p), t_(t), flags_(flags), waiting_(static_cast<std::size_t>(p.age.extent(1)) + 1, 0) {}
  // A partner of 0 means a single adult; mark ignores that row number.
  void add(int q, int partner) {
    units_.push_back({q, partner});
    mark(q, 1);
    mark(partner, 1);
  }
  bool waiting(int row) const {
    return row >= 1 && static_cast<std::size_t>(row) < waiting_.size() &&
           waiting_[static_cast<std::size_t>(row)] != 0;
  }
  void clear_all() {
    // Threads take units in runs of 8: 20 units make (20 + 7) / 8 = 3 runs, the last with 4 units.
    constexpr std::int64_t kUnitsPerRun = 8;
    const auto n = static_cast<std::int64_t>(units_.size());
    parallel_for(0, (n + kUnitsPerRun - 1) / kUnitsPerRun, Schedule::kDynamic,
                 [&](int, std::int64_t run) {
                   for (std::int64_t k = run * kUnitsPerRun;
                        k < std::min(n, (run + 1) * kUnitsPerRun); ++k)
                     clear(units_[static_cast<std::size_t>(k)]);
                 });
    units_.clear();
  }

 private:
  struct Unit {
    int q, partner;
  };
  void mark(int row, std::uint8_t v) {
    if (row >= 1 && static_cast<std::size_t>(row) < waiting_.size())
      waiting_[static_cast<std::size_t>(row)] = v;
  }
  void clear(const Unit& u) {
    clear_emigrant(p_, u.q, t_, flags_);
    mark(u.q, 0);
    if (u.partner == 0) return;
    clear_emigrant(p_, u.partner, t_, flags_);
    // Reads only prec and the ages of t - 1, which the clearing leaves alone, so it can follow
    // both clears.
    align_partner_pension_age(p_, u.q, u.partner, t_);
    mark(u.partner, 0);
  }
  PopulationStore& p_;
  int t_;
  Array2<std::int32_t>* flags_;
  // Indexed by row from 1. Bytes rather than vector<bool>, because clear_all resets marks of
  // different rows from several threads and packed bits would share memory.
  std::vector<std::uint8_t> waiting_;
  std::vector<Unit> units_;
};

// What a draw reads of a row of column t, gathered for every row in parallel
// before the draws: the draws change only the rows they accept, which no
// later draw takes, and what a partner's clearing leaves is read from the
// store. A row whose reading would stop is marked faulty; the draw that
// reaches it reads it again from the store and stops there.
// (Left uninitialised until gathered: every row's record is written.)
struct Candidate {
  double age;
  int region, band, children, members;
  int partner;       // of a couple
  Origin own, other;  // other: the partner's
  bool present;      // in column t and not emigrated
  bool couple;
  bool faulty;
};

Candidate gather_candidate(const Job& job, int q, int t, int K, int R) {
  const PopulationStore& p = job.population;
  Candidate x{};
  // An emig_age above 998 stands for not emigrated; an accepted draw overwrites it with the age of
  // leaving.
  x.present = p.age(q, t) > 0.5 && p.emig_age(q) > 998;
  if (!x.present) return x;
  x.age = p.age(q, t);
  x.region = nint(p.region(q, t));
  x.band = emigration_band(x.age);
  x.children = nint(p.nk(q, t));
  x.members = nint(p.na(q, t) + p.nk(q, t));
  x.couple = p.na(q, t) > 1.5;
  x.faulty = x.region < 1 || x.region > R || !known_origin(job, q, K, x.own);
  if (x.couple) {
    x.partner = p.spouse_link.present() ? p.spouse_link(q, t) : 0;
    // Evaluation stops at the first failure, so the partner number is range checked before
    // known_origin indexes the store with it.
    x.faulty = x.faulty || x.partner < 1 || x.partner > p.age.extent(1) ||
               !known_origin(job, x.partner, K, x.other);
  }
  return x;
}

// The draw of a faulty row: its checks in the order the draw makes them.
[[noreturn]] void stop_at_faulty_candidate(const Job& job, int q, int t, int K, int R,
                                           int year) {
  const PopulationStore& p = job.population;
  const int r = nint(p.region(q, t));
  if (r < 1 || r > R)
    fatal_stop({"emigration of year " + std::to_string(year) + ": row " + std::to_string(q) +
                    " lives in region " + std::to_string(p.region(q, t)) + ", expected 1 to " +
                    std::to_string(R),
                kContactSupport});
  // Returns if the origin is known. A faulty single adult has stopped by here, so the checks below
  // concern couples.
  origin_of(job, q, K);
  const int partner = p.spouse_link.present() ? p.spouse_link(q, t) : 0;
  if (partner == 0) fatal_stop({"spouse not pre-allocated 5 - please contact TOVEK for support"});
  if (partner < 1 || partner > p.age.extent(1))
    internal_error("emigration of year " + std::to_string(year) + ": row " + std::to_string(q) +
                   " names row " + std::to_string(partner) + " its partner, outside the " +
                   std::to_string(p.age.extent(1)) + " rows");
  origin_of(job, partner, K);
  // Reached only if every check passes, which means the gathered record and the store disagree.
  internal_error("emigration of year " + std::to_string(year) + ": row " + std::to_string(q) +
                 " was marked unreadable but reads");
}

void draw_emigrants(Job& job, int t, int year, Array2<std::int32_t>* flags) {
  PopulationStore& p = job.population;
  const EmigrationTargets g = emigration_targets(job, year);
  const int P = g.persons;
  // Small targets end here before any draw is needed: a single table value of 0.4 at 1 person per
  // row rounds to 0 places.
  if (P < 1) return;
  const Array2<double>& draws = job.innovations.migration_draws;
  const std::int64_t rows = draws.extent(1), ages = draws.extent(2);
  const int N = p.unit_count;
  if (rows < 1 || ages < 1 || N < 1)
    fatal_stop({"emigration of year " + std::to_string(year) + " asks for " + std::to_string(P) +
                    " emigrants, but there are no migration draws or no rows in use",
                kContactSupport});

  Array2<int> taken(g.R, 6);
  // C counts the accepted immigrants by type, W the same with the current candidate added; element
  // 0 is unused.
  std::vector<int> C(static_cast<std::size_t>(g.K) + 1, 0), W;
  int natives = 0, m = 0;
  std::int64_t d = 0;
  bool strict = true;
  // The starting column moves with t: column 5 with reference column 1 starts at draw column 4. i
  // starts at 0 because the loop increments it first.
  std::int64_t i = 0, j = std::max(1, t - p.reference_period);
  if (j > ages) j = 1;
  // Draws since the last eligible candidate: a whole pass through the draws
  // without one means no row can emigrate at all.
  std::int64_t barren = 0;
  // Only an acceptance changes who is present, and barren restarts at each present candidate, so
  // after a full pass without one further draws would only repeat the same rows.
  const std::int64_t full_pass = rows * ages;
  const auto candidates = std::make_unique_for_overwrite<Candidate[]>(static_cast<std::size_t>(N) + 1);
  parallel_for_rows(1, N, [&](int, std::int64_t q) {
    candidates[static_cast<std::size_t>(q)] = gather_candidate(job, static_cast<int>(q), t, g.K, g.R);
  });
  PendingEmigrants pending(p, t, flags);
  // However the draws end (a stop too), the units still waiting are cleared.
  struct ClearAtEnd {
    // Declared after `pending`, so it is destroyed first and clear_all still finds a live object.
    PendingEmigrants& pending;
    ~ClearAtEnd() { pending.clear_all(); }
  } clear_at_end{pending};

  // m counts persons, children included, and grows by whole units, so the last one can carry it
  // past P.
  while (m < P) {
    if (++i > rows) {
      i = 1;
      if (++j > ages) j = 1;
    }
    // A draw of 0.5 with 10 rows picks row 5; 0.04 rounds to 0 and is raised to row 1.
    const int q = std::clamp(nint(draws(i, j) * N), 1, N);
    Candidate& x = candidates[static_cast<std::size_t>(q)];
    if (!x.present) {
      if (++barren >= full_pass)
        fatal_stop({"emigration of year " + std::to_string(year) + ": a full pass through the " +
                        std::to_string(full_pass) +
                        " migration draws found no present row that has not emigrated",
                    "expected candidates for " + std::to_string(P - m) +
                        " more emigrants: please check the emigration tables and the population"});
      continue;
    }
    barren = 0;
    ++d;
    if (x.faulty) {
      if (x.couple && pending.waiting(x.partner)) pending.clear_all();
      stop_at_faulty_candidate(job, q, t, g.K, g.R, year);
    }
    const int r = x.region, b = x.band, c = x.children;
    // The tallies are tried on copies, so a rejection leaves C and natives as they were.
    W = C;
    int prospective_natives = natives;
    // A native's children are counted at once; an immigrant's wait until it is known whether there
    // is a partner.
    if (x.own.immigrant)
      W[x.own.type] += 1;
    else
      prospective_natives = natives + 1 + c;

    const int partner = x.partner;
    int b2 = b;
    int own_places = taken(r, b) + 1, partner_places = 0;
    if (x.couple) {
      // A partner who has left reads as its clearing left it.
      if (pending.waiting(partner)) pending.clear_all();
      // Read from the store, not the snapshot, since an earlier draw may have led to this partner
      // being cleared; its age of 0 then falls in band 2.
      b2 = emigration_band(p.age(partner, t));
      // Two adults of one band need two places in the same cell; testing one place each would let
      // the pair overfill it.
      if (b2 == b)
        own_places = taken(r, b) + 2;
      else
        partner_places = taken(r, b2) + 1;
      // An immigrant's children follow the partner's origin: type 1 with a native partner and 2
      // children adds 1 to type 1 and 3 to the natives.
      const int with_children = 1 + (x.own.immigrant ? c : 0);
      if (x.other.immigrant)
        W[x.other.type] += with_children;
      else
        prospective_natives += with_children;
    } else if (x.own.immigrant) {
      W[x.own.type] += c;
    }

    // Children take places in band 1, which emigration_band never returns, so they do not compete
    // with adults for places.
    bool rejected = own_places > g.places(r, b) ||
                    (x.couple && b2 != b && partner_places > g.places(r, b2)) ||
                    taken(r, 1) + c > g.places(r, 1);
    // Only the origin caps depend on strict; the places by region and band bind every draw.
    if (strict && !rejected) {
      for (int k = 1; k <= g.K; ++k) rejected = rejected || W[k] > g.type_cap[k];
      rejected = rejected || prospective_natives > g.native_cap;
    }
    if (!rejected) {
      taken(r, b) = own_places;
      if (x.couple && b2 != b) taken(r, b2) = partner_places;
      taken(r, 1) += c;
      C = W;
      natives = prospective_natives;
      m += x.members;
      // The age has to be saved before the unit's records are cleared, which zeroes it.
      p.emig_age(q) = x.age;
      x.present = false;
      if (x.couple) {
        p.emig_age(partner) = p.age(partner, t);
        // A partner may lie beyond the rows in use, where there is no record to mark.
        if (partner <= N) candidates[static_cast<std::size_t>(partner)].present = false;
      }
      pending.add(q, x.couple ? partner : 0);
    }
    // With P = 2 the caps hold through eligible draw 200 and are lifted from 201; the loop gives
    // up after 401, possibly with fewer than P emigrants. Draws of absent rows do not count in d.
    if (d == 100 * static_cast<std::int64_t>(P)) strict = false;
    if (d > 200 * static_cast<std::int64_t>(P)) break;
  }
}

}  // namespace

// The cuts lie between whole ages: 24 gives 2, 25 gives 3, 64 gives 5 and 65 gives 6.
int emigration_band(double age) {
  return age < 24.5 ? 2 : age < 34.5 ? 3 : age < 44.5 ? 4 : age < 64.5 ? 5 : 6;
}

void simulate_international_migration(Job& job, std::int32_t period,
                                      Array2<std::int32_t>* forward_projection_flags) {
  PopulationStore& p = job.population;
  // Both routes can read column t - 1, so column 1 is refused.
  if (period < 2 || period > p.years_held)
    fatal_stop({"international migration asked for column " + std::to_string(period) +
                    ", expected a column 2 to " + std::to_string(p.years_held),
                kContactSupport});
  // Base year 2010 in reference column 1 makes column 2 the year 2011.
  const int year = nint(job.options.SimulationFrameOptions(3)) + period - p.reference_period;
  if (year <= job.settings.evolving_cross_section_year)
    remove_recorded_emigrants(job, period, forward_projection_flags);
  else
    draw_emigrants(job, period, year, forward_projection_flags);
}
