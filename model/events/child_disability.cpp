/*
 * Carries disability flags along the diagonal of a history indexed by row, parent's age column and
 * child slot: one year on means one column and one slot further. Forward, a flag found neither
 * with the adult nor with the spouse is drawn; backward, flags are copied from the later year and
 * only the oldest slot is drawn. Each forward step updates the records before counting, since the
 * group indicators are built from those flags.
 */
#include "events/child_disability.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/child_groups.h"
#include "numerics/age_year_pension_ages.h"

namespace {

[[noreturn]] void outside_history(std::int32_t row, int column) {
  fatal_stop({"child disability records of row " + std::to_string(row) + " asked for age column " +
                  std::to_string(column) + ", outside the demographic history of the innovations",
              kContactSupport});
}

// Holds references into the job's innovation arrays, so writes change the shared history and draws
// directly. `check` has to pass for a row and column before they are indexed.
struct Histories {
  Array2<double>& adults;
  Array3<double>& children;
  Array3<double>& disabled;
  Array2<double>& draws;
  int slots;

  explicit Histories(Job& job)
      : adults(job.innovations.adults_by_age),
        children(job.innovations.children_by_age),
        disabled(job.innovations.disabled_children_by_age),
        draws(job.innovations.health_draws),
        slots(nint(job.options.DemographicOptions(6) + 1.0)) {}

  void check(std::int32_t row, int column) const {
    if (row < 1 || row > children.extent(1) || row > disabled.extent(1) || row > adults.extent(1) ||
        column < 1 || column > children.extent(2) || column > disabled.extent(2) ||
        column > adults.extent(2) || slots > children.extent(3) || slots > disabled.extent(3))
      outside_history(row, column);
  }
  // A disability draw for the children of slot s at age column c, on the
  // event draw of age index k.
  double draw(Job& job, std::int32_t row, int c, int s, int k) {
    if (k < 1 || k > draws.extent(2) || row > draws.extent(1)) outside_history(row, k);
    // Children in one slot share one draw: two children at 0.1 give p = 0.2. Then u = 0.05 yields
    // 1 and leaves 0.25, while u = 0.6 yields 0 and leaves 0.5 for the row's next draw at this
    // age.
    const double p = children(row, c, s) * job.options.HealthOptions(29);
    double& u = draws(row, k);
    if (p > u) {
      u = u / p;
      return 1.0;
    }
    u = (u - p) / (1.0 - p);
    return 0.0;
  }
};

// With the reference period at 2 and SimulationFrameOptions(3) at 2020, the year 2021 gives period
// 3.
int first_own_period(const Job& job, int records_complete_year) {
  return job.population.reference_period + records_complete_year -
         nint(job.options.SimulationFrameOptions(3));
}

}  // namespace

void update_child_disability_records(Job& job, std::int32_t c, int records_complete_year) {
  if (c < first_own_period(job, records_complete_year)) return;
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  Histories h(job);
  const int offset = job.derived.table_age_offset;
  for (std::int32_t i = 1; i <= p.unit_count; ++i) {
    if (!(p.age(i, c + 1) > 0.5 && nint64(p.ben_unit(i, c + 1)) == nint64(p.psnno(i)))) continue;
    // `a` includes the table offset and addresses the histories; `k` omits it and addresses the
    // event draws.
    const int a = offset + nint(p.age(i, c + 1) - o.ModelOptions(6)) + 1;
    const int k = nint(p.age(i, c + 1) - o.ModelOptions(6)) + 1;
    h.check(i, a);
    std::int32_t J = 0;
    int aJ = 0;
    if (h.adults(i, a) > 1.5 && p.spouse_link.present()) {
      J = p.spouse_link(i, c + 1);
      if (J == 0) fatal_stop({"spouse not pre-allocated - please contact TOVEK for support"});
      aJ = offset + nint(p.age(J, c + 1) - o.ModelOptions(6) + 1.0);
      h.check(J, aJ);
    }
    for (int s = 1; s <= h.slots; ++s) {
      if (!(h.children(i, a, s) > 0.5)) continue;
      // Slot 3 at column 16 looks back to slot 2 at column 15. Slot 1 has no earlier place and is
      // drawn. The spouse's record is tried second, at the spouse's own age column, so a child
      // known only there keeps its flag.
      double v;
      if (s == 1)
        v = h.draw(job, i, a, s, k);
      else if (a > 1 && h.children(i, a - 1, s - 1) >= 0.5)
        v = h.disabled(i, a - 1, s - 1);
      else if (J > 0 && aJ > 1 && h.children(J, aJ - 1, s - 1) >= 0.5)
        v = h.disabled(J, aJ - 1, s - 1);
      else
        v = h.draw(job, i, a, s, k);
      h.disabled(i, a, s) = v;
      if (J > 0) h.disabled(J, aJ, s) = v;
    }
  }
}

void count_disabled_children(Job& job, std::int32_t period) {
  PopulationStore& p = job.population;
  if (!p.nkd_all.present()) return;
  const JobOptions& o = job.options;
  Histories h(job);
  const int offset = job.derived.table_age_offset;
  const int G = std::min<int>(child_group_count_of(job), static_cast<int>(p.nkd_all.extent(3)));
  const int M = nint(o.DemographicOptions(6));
  for (std::int32_t i = 1; i <= p.unit_count; ++i) {
    if (!(nint(p.age(i, period)) > 0)) continue;
    const int k = nint(p.age(i, period) - o.ModelOptions(6) + 1.0);
    std::int32_t A = 0, year = 0;
    derive_age_year_and_pension_ages(job, k, p.bcohort(i), A, year);
    // Clearing covers the groups beyond G too, and makes a repeated call give the same result.
    for (int g = 1; g <= p.nkd_all.extent(3); ++g) p.nkd_all(i, period, g) = 0.0;
    if (M >= 0) h.check(i, k + offset);
    for (int j = 0; j <= M; ++j) {
      if (!(h.disabled(i, k + offset, j + 1) > 0.5)) continue;
      for (int g = 1; g <= G; ++g) {
        const int ref = child_reference_age(job, g);
        // With reference age 30 and DemographicOptions(6) at 3, parents aged 30 to 33 qualify; at
        // 33, a child aged 1 has birth age 32.
        if (ref <= A && A <= nint(o.DemographicOptions(7 + 2 * g) + o.DemographicOptions(6)) &&
            child_group_of_birth_age(job, A - j) == g)
          p.nkd_all(i, period, g) += 1.0;
      }
    }
    for (int g = 1; g <= G; ++g) p.nkd_all(i, period, g) = std::min(1.0, p.nkd_all(i, period, g));
  }
}

void simulate_child_disability(Job& job, std::int32_t caller_steps, int records_complete_year) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int R = p.reference_period, T = p.years_held;
  const int offset = job.derived.table_age_offset;
  if (job.settings.fresh_population_flag == 1) {
    Histories h(job);
    const int n = h.slots;
    for (std::int32_t i = 1; i <= p.unit_count; ++i)
      for (int t = R - 1; t >= 1; --t) {
        if (!(p.age(i, t) > 0.1)) continue;
        const int k = nint(p.age(i, t) - o.ModelOptions(6) + 1.0);
        const int c = k + offset;
        h.check(i, c);
        for (int s = 1; s <= n; ++s) {
          if (!(h.children(i, c, s) > 0.5)) continue;
          // Testing the oldest slot first keeps s + 1 within the slots. The others copy from one
          // column on, which is why years descend: the later column must be settled before it is
          // read.
          if (s == n)
            h.disabled(i, c, s) = h.draw(job, i, c, s, k);
          else if (c + 1 > h.children.extent(2) || h.children(i, c + 1, s + 1) < 0.5)
            h.disabled(i, c, s) = 0.0;
          else
            h.disabled(i, c, s) = h.disabled(i, c + 1, s + 1);
        }
      }
    if (p.nkd_all.present() && R > 0)
      for (int t = 1; t <= R; ++t) count_disabled_children(job, t);
  }
  const int S = first_own_period(job, records_complete_year);
  // A nonzero caller_steps leaves the forward periods to the caller, but the backward history
  // above has already been filled.
  if (S >= T || caller_steps != 0) return;
  for (int t = std::max(S, 1); t <= T - 1; ++t) {
    update_child_disability_records(job, t, records_complete_year);
    if (p.nkd_all.present()) count_disabled_children(job, t + 1);
  }
}
