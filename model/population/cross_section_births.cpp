#include "population/cross_section_births.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/parallel_rows.h"
#include "events/event_table_reads.h"
#include "events/spouse_links.h"
#include "numerics/age_year_pension_ages.h"
#include "parameters/hh_demog_annual.h"
#include "population/cross_section_person.h"

namespace {

struct PeriodFrame {
  int p = 0;       // the period carried on
  int nb = 0;      // child slots
  int offset = 0;  // table ages below the first model age
  double first_age = 0;
};

int history_index(const PeriodFrame& f, double age) { return nint(age - f.first_age) + f.offset + 1; }
int age_index(const PeriodFrame& f, double age) { return nint(age - f.first_age) + 1; }

double& adults_at(Job& job, std::int32_t row, int h) {
  return table_at(job.innovations.adults_by_age, "adults_by_age", row, h);
}
double& children_at(Job& job, std::int32_t row, int h, int k) {
  return table_at(job.innovations.children_by_age, "children_by_age", row, h, k);
}

// Steps 1 to 5 of the family events of one person r (partner s, death flag F)
// in period p: the next adults and children at h + 1, and whether a child
// leaves to become a new adult (if the store still has room when its turn
// comes in row order).
bool draw_family_year(Job& job, const PeriodFrame& f, std::int32_t r, std::int32_t s, int h,
                      int F, Vec1<double>& now, Vec1<double>& next, Vec1<double>& departed) {
  PopulationStore& p = job.population;
  Innovations& in = job.innovations;
  const JobOptions& o = job.options;
  const OptionRecord& sf = o.SimulationFrameOptions;
  std::int32_t a = 0, y = 0;
  derive_age_year_and_pension_ages(job, age_index(f, p.age(r, f.p)), p.bcohort(r), a, y);
  const int graduated =
      sf(91) > 0.5 && nint(table_at(in.education_age_bound_2, "graduation_age", r)) <= a ? 1 : 0;
  const int studying =
      sf(90) > 0.5 && nint(table_at(in.education_age_bound_1, "study_end_age", r)) > a ? 1 : 0;
  int h1 = 1, h2 = 1;
  if (sf(92) > 0.5) {
    h1 = nint(table_at(in.health_state_by_age, "health_by_age", r, age_index(f, p.age(r, f.p))));
    // The partner's state counts unless the partner dies in the period; for a
    // successor (F = 2) the partner is the reference person who died.
    if (s > 0 && F != 1)
      h2 = nint(
          table_at(in.health_state_by_age, "health_by_age", s, age_index(f, p.age(s, f.p))));
  }
  for (int k = 1; k <= f.nb; ++k) {
    now(k) = children_at(job, r, h, k);
    next(k) = children_at(job, r, h + 1, k);
  }
  double birth = 0;
  int leaves = 0;
  const double draw = table_at(in.family_event_draws, "demographic_draws", r, h);
  HH_DEMOG_ANNUAL(job, a, y, graduated, studying, h1, h2, adults_at(job, r, h),
                  adults_at(job, r, h + 1), now, next, birth, departed, draw, 0, F, leaves);
  for (int k = 1; k <= f.nb; ++k) children_at(job, r, h + 1, k) = next(k);
  return leaves == 1 && y < nint(sf(10) + o.ModelOptions(6));
}

int graduated_at(const Job& job, std::int32_t row, double age) {
  return job.options.SimulationFrameOptions(91) > 0.5 &&
                 nint(table_at(job.innovations.education_age_bound_2, "graduation_age", row)) <=
                     nint(age)
             ? 1
             : 0;
}

// The history index of period p of a row present in p + 1, and whether it
// has an entry there (a new adult at the first model age without table ages
// below it has none: it counts as single without children).
struct PriorIndex {
  int h = 0;
  bool held = false;
};
PriorIndex prior_index(const PeriodFrame& f, double age_next) {
  PriorIndex x;
  x.h = nint(age_next - f.first_age) + f.offset;
  x.held = x.h >= 1;
  return x;
}

bool qualifies(Job& job, const PeriodFrame& f, std::int32_t i) {
  const PopulationStore& p = job.population;
  const double age = p.age(i, f.p + 1);
  if (!(age > 0.5) || nint(age) == nint(p.immig_age(i))) return false;
  if (!(p.ben_unit(i, f.p + 1) < 0.5)) return false;
  const PriorIndex x = prior_index(f, age);
  const double before = x.held ? adults_at(job, i, x.h) : 1.0;
  const double after = adults_at(job, i, x.h + 1);
  if (nint(before) < nint(after)) return true;
  return f.p >= p.reference_period && nint(age) == nint(f.first_age) && after > 1.5;
}

// A row waiting for a partner and what the scans read of it, each found when
// first needed: a step of the matching writes only the records of its two
// rows, so a row's answer stands until a step takes the row itself.
struct WaitingRow {
  std::int32_t row = 0;
  std::int8_t qualifies = -1;  // -1 not known
  std::int8_t graduated = -1;
};

void match_couples(Job& job, const PeriodFrame& f, std::int32_t c) {
  PopulationStore& p = job.population;
  const int t = f.p + 1;
  // Matching only takes rows out (it places them in a unit of p + 1), so the
  // rows that qualify during it are among those that qualify before it: the
  // scans run over those, each row tested again when it is reached unless
  // none of its records changed since.
  // The first test of every row only reads: the rows are tested in parallel.
  std::vector<std::uint8_t> qualified(static_cast<std::size_t>(std::max(c, 0)) + 1, 0);
  parallel_for_rows(1, c, [&](int, std::int32_t i) {
    qualified[static_cast<std::size_t>(i)] = qualifies(job, f, i) ? 1 : 0;
  });
  std::vector<WaitingRow> waiting;
  for (std::int32_t i = 1; i <= c; ++i)
    if (qualified[static_cast<std::size_t>(i)] != 0) waiting.push_back({i, 1, -1});
  auto still_qualifies = [&](WaitingRow& w) {
    if (w.qualifies < 0) w.qualifies = qualifies(job, f, w.row) ? 1 : 0;
    return w.qualifies == 1;
  };
  auto graduated = [&](WaitingRow& w) {
    if (w.graduated < 0)
      w.graduated = static_cast<std::int8_t>(graduated_at(job, w.row, p.age(w.row, t)));
    return static_cast<int>(w.graduated);
  };
  for (std::size_t n = 0; n < waiting.size(); ++n) {
    WaitingRow& wi = waiting[n];
    const std::int32_t i = wi.row;
    if (!still_qualifies(wi)) continue;
    wi.qualifies = -1;  // the step writes the records of row i and its partner
    p.ben_unit(i, t) = p.psnno(i);
    std::int32_t partner = 0;
    std::size_t partner_at = 0;
    int best = std::numeric_limits<int>::max();
    const int grad_i = graduated(wi);
    for (std::size_t m = n + 1; m < waiting.size() && best > 0; ++m) {
      WaitingRow& wj = waiting[m];
      const std::int32_t j = wj.row;
      if (!still_qualifies(wj)) continue;
      const int score = std::abs(nint(p.age(i, t) - p.age(j, t))) +
                        (grad_i != graduated(wj) ? 6 : 0) +
                        (nint(p.region(i, t)) != nint(p.region(j, t)) ? 3 : 0);
      if (score < best) {
        best = score;
        partner = j;
        partner_at = m;
      }
    }
    if (partner > 0) waiting[partner_at].qualifies = -1;
    const PriorIndex xi = prior_index(f, p.age(i, t));
    auto prior_children = [&](std::int32_t row, const PriorIndex& x, int k) {
      return x.held ? children_at(job, row, x.h, k) : 0.0;
    };
    if (partner > 0) {
      const std::int32_t j = partner;
      const PriorIndex xj = prior_index(f, p.age(j, t));
      p.spouse_link(i, t) = j;
      p.spouse_link(j, t) = i;
      p.ben_unit(j, t) = p.psnno(i);
      for (int k = f.nb - 1; k >= 1; --k)
        children_at(job, i, xi.h + 1, k + 1) =
            prior_children(i, xi, k) + prior_children(j, xj, k);
      for (int k = 1; k <= f.nb; ++k)
        children_at(job, j, xj.h + 1, k) = children_at(job, i, xi.h + 1, k);
      if (nint(p.age(i, t)) == nint(f.first_age) && nint(p.age(j, t)) == nint(f.first_age))
        link_couple(job, i, j, t);
    } else {
      adults_at(job, i, xi.h + 1) = 1;
      for (int k = f.nb - 1; k >= 1; --k)
        children_at(job, i, xi.h + 1, k + 1) = prior_children(i, xi, k);
    }
  }
}

// A child who leaves its unit in the period: the rows of its parent and the
// parent's partner (0 = none); parent 0 when nobody leaves.
struct Leaver {
  std::int32_t parent = 0;
  std::int32_t partner = 0;
};

// Whether every row of 1..N is the head or the partner of at most one unit in
// period p, so that the units' years write disjoint rows. A partner link
// outside the rows or a history index outside the table counts as shared:
// the serial order then meets it, and stops, as it would.
bool units_keep_to_their_rows(const Job& job, const PeriodFrame& f, std::int32_t N) {
  const PopulationStore& p = job.population;
  const Array2<double>& adults = job.innovations.adults_by_age;
  // Each unit claims its rows; a second claim of any row, whichever thread
  // makes it, marks the period as shared.
  std::vector<std::atomic<std::uint8_t>> claims(static_cast<std::size_t>(N) + 1);
  std::atomic<bool> shared{false};
  auto claim = [&](std::int32_t row) {
    if (row < 1 || row > N ||
        claims[static_cast<std::size_t>(row)].fetch_add(1, std::memory_order_relaxed) != 0)
      shared.store(true, std::memory_order_relaxed);
  };
  parallel_for_rows(1, N, [&](int, std::int32_t r) {
    if (!(p.age(r, f.p) > 0.5) || nint(p.ben_unit(r, f.p)) != nint(p.psnno(r))) return;
    claim(r);
    const int h = history_index(f, p.age(r, f.p));
    if (h < 1 || h > adults.extent(2)) {  // the serial order stops there
      shared.store(true, std::memory_order_relaxed);
      return;
    }
    if (adults(r, h) > 1.5) {
      const std::int32_t s = p.spouse_link(r, f.p);
      if (s != 0) claim(s);
    }
  });
  return !shared.load();
}

}  // namespace

void generate_cross_section_births_and_couples(Job& job, CrossSectionWork& work,
                                               std::int32_t period, std::int32_t& row_count) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& dem = o.DemographicOptions;
  row_count = p.unit_count;
  const std::int32_t N = p.unit_count;
  PeriodFrame f;
  f.p = period;
  f.nb = nint(dem(6) + 1);
  f.offset = job.derived.table_age_offset;
  f.first_age = o.ModelOptions(6);
  if (period < 1 || period + 1 > p.years_held)
    fatal_stop({"births and couples asked for period " + std::to_string(period),
                "expected a period within 1.." + std::to_string(p.years_held - 1),
                kContactSupport});
  const int T = p.reference_period + job.settings.demographic_projection_start_year -
                nint(o.SimulationFrameOptions(3));

  if (period < T) {
    for (std::int32_t r = 1; r <= N; ++r)
      if (nint(p.age(r, period + 1)) == nint(f.first_age) && p.immig_age(r) < -0.5)
        project_cross_section_person(job, work, 0, 0, period + 1, row_count, r);
    return;
  }

  // The new adults of the period number themselves on from the largest
  // number, kept here instead of found again by a scan for each one.
  struct KeptLargestNumber {
    CrossSectionWork& work;
    ~KeptLargestNumber() { work.largest_person_number = 0; }
  } kept{work};
  work.largest_person_number = largest_person_number(p);
  const int age_bound = nint(dem(1) - 1);
  const int t = period + 1;
  const int last_index = static_cast<int>(job.innovations.adults_by_age.extent(2));
  struct Scratch {
    Vec1<double> now, next, departed;
  };
  std::vector<Scratch> scratch(static_cast<std::size_t>(max_threads()));
  for (Scratch& w : scratch) {
    w.now.resize(f.nb);
    w.next.resize(f.nb);
    w.departed.resize(f.nb);
  }
  // The leaver of each unit waits here for its new row: parent and partner.
  std::vector<Leaver> leavers(static_cast<std::size_t>(N) + 1);
  auto unit_year = [&](int thread, std::int32_t r) {
    Scratch& w = scratch[static_cast<std::size_t>(thread)];
    if (!(p.age(r, period) > 0.5) || nint(p.ben_unit(r, period)) != nint(p.psnno(r))) return;
    const int h = history_index(f, p.age(r, period));
    const bool couple = adults_at(job, r, h) > 1.5;
    std::int32_t s = 0;
    int F = 0, hs = 0;
    bool partner_at_bound = false;
    if (couple) {
      s = p.spouse_link(r, period);
      if (s == 0)
        fatal_stop({"spouse not pre-allocated 4 - please contact TOVEK for support"});
      hs = history_index(f, p.age(s, period));
      if (nint(p.age(s, period)) == nint(p.death_age(s))) {
        F = nint(p.age(r, period)) != nint(p.death_age(r)) ? 1 : 0;
      } else {
        F = nint(p.age(r, period)) == nint(p.death_age(r)) ? 2 : 0;
        partner_at_bound = nint(p.age(s, period)) >= age_bound;
      }
    }
    Leaver& leaver = leavers[static_cast<std::size_t>(r)];
    if (nint(p.death_age(r)) <= nint(p.age(r, period))) {
      if (F != 2) return;
      // Successor: the surviving partner heads its own unit.
      p.ben_unit(s, t) = p.psnno(s);
      if (nint(p.age(s, period)) >= nint(dem(1))) {
        if (hs + 1 <= last_index) adults_at(job, s, hs + 1) = 1;
        return;
      }
      if (draw_family_year(job, f, s, r, hs, 2, w.now, w.next, w.departed)) leaver = {s, r};
      return;
    }
    if (nint(p.age(r, period)) < age_bound && !partner_at_bound) {
      if (draw_family_year(job, f, r, s, h, F, w.now, w.next, w.departed)) leaver = {r, s};
      if (couple) {
        p.ben_unit(r, t) = p.psnno(r);
        if (adults_at(job, r, h + 1) > 1.5) {
          p.ben_unit(s, t) = p.psnno(r);
          p.spouse_link(s, t) = r;
          p.spouse_link(r, t) = s;
          adults_at(job, s, hs + 1) = adults_at(job, r, h + 1);
          for (int k = 1; k <= f.nb; ++k) children_at(job, s, hs + 1, k) = children_at(job, r, h + 1, k);
        } else if (F == 0) {
          p.ben_unit(s, t) = p.psnno(s);
          adults_at(job, s, hs + 1) = adults_at(job, r, h + 1);
          for (int k = 1; k <= f.nb; ++k) children_at(job, s, hs + 1, k) = w.departed(k);
        }
      } else {
        p.ben_unit(r, t) = adults_at(job, r, h + 1) < 1.5 ? p.psnno(r) : 0.0;
      }
    } else {
      // From the age bound on the adults are single next year. An adult of
      // the last age of the life course has no next year to record (death is
      // certain there, whatever the row's drawn death age says).
      if (h + 1 <= last_index) adults_at(job, r, h + 1) = 1;
      p.ben_unit(r, t) = p.psnno(r);
      if (couple && F == 0) {
        p.ben_unit(s, t) = p.psnno(s);
        if (hs + 1 <= last_index) adults_at(job, s, hs + 1) = 1;
      }
    }
  };
  // Each unit's year touches only the rows of its two adults; units that
  // share a row (inconsistent links) take their years in row order.
  if (units_keep_to_their_rows(job, f, N))
    parallel_for_rows(1, N, unit_year);
  else
    for (std::int32_t r = 1; r <= N; ++r) unit_year(0, r);
  // The new adults in row order, while the store has room.
  for (std::int32_t r = 1; r <= N; ++r) {
    const Leaver& l = leavers[static_cast<std::size_t>(r)];
    if (l.parent > 0 && row_count < job.settings.population_size)
      project_cross_section_person(job, work, l.parent, l.partner, t, row_count);
  }
  match_couples(job, f, row_count);
}
