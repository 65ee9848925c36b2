/*
 * Draws a 0/1 carer flag for benefit units: eligibility is tested first, then a logit index is
 * summed from regressors, turned into a probability and compared with a stored event draw. Entry,
 * yearly transition and backward reconstruction share the helpers and differ in coefficient set
 * and regressors. Flags go to the age-indexed history, which later draws read back, and to the
 * population column when present. The reference-year flags must be in the history before the
 * backward pass, and forward transitions run in ascending order because each reads the flag of the
 * age before.
 */
#include "events/carers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/nint.h"
#include "events/event_table_reads.h"
#include "numerics/age_year_pension_ages.h"

namespace {

struct CarerRegressors {
  double age = 0.0, graduate = 0.0, couple = 0.0;
  double K1 = 0.0, K2 = 0.0, K3 = 0.0, disabled = 0.0;
  double health = 0.0;    // Q, or the own poor-health flag of the backward prior
  double previous = 0.0;  // the carer flag of the year before
};

// HealthOptions elements of the coefficients; 0 = the term is absent.
struct CarerCoefficients {
  int age, graduate, couple, K1, K2, K3, disabled, health, previous, constant;
};
// The numbers are element positions, not values. `age` names the first of three consecutive
// elements, so the entry logit takes its linear, squared and cubed age terms from 31, 32 and 33.
constexpr CarerCoefficients kInitial = {31, 34, 35, 37, 38, 39, 40, 41, 0, 42};
constexpr CarerCoefficients kTransition = {46, 49, 50, 52, 53, 54, 55, 56, 57, 58};
// The backward prior: the transition terms without the previous flag, with the
// constant of the initial logit.
constexpr CarerCoefficients kBackwardPrior = {46, 49, 50, 52, 53, 54, 55, 56, 0, 42};
// Gives the following year's index as if there had been no care the year before; the backward pass
// adds HealthOptions 57 itself for the other case.
constexpr CarerCoefficients kBackwardNext = {46, 49, 50, 52, 53, 54, 55, 56, 0, 58};

double carer_index(const OptionRecord& H, const CarerCoefficients& k, const CarerRegressors& r) {
  const double a = r.age;
  double x = H(k.age) * a + H(k.age + 1) * a * a + H(k.age + 2) * a * a * a +
             H(k.graduate) * r.graduate + H(k.couple) * r.couple + H(k.K1) * r.K1 + H(k.K2) * r.K2 +
             H(k.K3) * r.K3 + H(k.disabled) * r.disabled + H(k.health) * r.health + H(k.constant);
  // The guard keeps element 0 from being read for the sets without this term.
  if (k.previous > 0) x += H(k.previous) * r.previous;
  return x;
}

// Children aged 0-4, 5-10 and 11-17 and the capped disability indicator of the
// row's unit at table age index `table_age`; slots beyond the job's child
// ages (DemographicOptions 6 + 1 of them) hold no one.
void add_children(const Innovations& in, int row, int table_age, CarerRegressors& r) {
  const int slots = static_cast<int>(std::min<std::int64_t>(18, in.children_by_age.extent(3)));
  // Slot s holds children aged s - 1, so the cuts at 5 and 11 close the groups at ages 4 and 10.
  // The counts are added to K1, K2 and K3, which must therefore come in as zero.
  for (int s = 1; s <= slots; ++s) {
    const double n =
        table_at(in.children_by_age, "child slot history (innovation 18)", row, table_age, s);
    (s <= 5 ? r.K1 : s <= 11 ? r.K2 : r.K3) += n;
  }
  const int disabled_slots =
      static_cast<int>(std::min<std::int64_t>(18, in.disabled_children_by_age.extent(3)));
  double d = 0.0;
  for (int s = 1; s <= disabled_slots; ++s)
    d += table_at(in.disabled_children_by_age, "child disability history (innovation 19)", row,
                  table_age, s);
  r.disabled = std::min(1.0, d);
}

// With graduate rates in use (`rates_on`), 1 from the person's graduate age on;
// otherwise the neutral 0.2.
double graduate_flag(const Job& job, int row, int age, bool rates_on) {
  if (!rates_on) return 0.2;
  const double from =
      table_at(job.innovations.education_age_bound_2, "graduate rates age (innovation 21)", row);
  return age >= nint(from) ? 1.0 : 0.0;
}

double health_history(const Job& job, int row, int age_index) {
  return table_at(job.innovations.health_state_by_age, "health state history (innovation 22)", row,
                  age_index);
}

// The adult and child histories are indexed with table_age_offset added, unlike the health, carer
// and draw arrays, which take the plain age index.
double adults_at(const Job& job, int row, int age_index) {
  return table_at(job.innovations.adults_by_age, "adult count history (innovation 17)", row,
                  age_index + job.derived.table_age_offset);
}

// The shared draw rule: flag 1 when P > u, and the draw's remainder written back.
int draw_flag(Job& job, int row, int age_index, double P) {
  // `u` refers to the stored draw, so a second call for the same row and age continues from the
  // remainder. With P = 0.4, u = 0.1 gives 1 and leaves 0.25, while u = 0.7 gives 0 and leaves
  // 0.5. For u in [0, 1) neither division meets a zero: P = 0 cannot take the first branch and P =
  // 1 must.
  double& u = table_at(job.innovations.health_draws, "event draws (innovation 11)", row, age_index);
  if (P > u) {
    u = u / P;
    return 1;
  }
  u = (u - P) / (1.0 - P);
  return 0;
}

// The history is the copy that later draws read, so it is written even when the population holds
// no carer column.
void record_flag(Job& job, int row, int age_index, int column, int flag) {
  table_at(job.innovations.carer_status_by_age, "carer history (innovation 24)", row, age_index) =
      flag;
  if (job.population.carer.present()) job.population.carer(row, column) = flag;
}

// The index is 1-based: with ModelOptions(6) at 20, age 25 gives 6.
int age_index_of(const Job& job, double age) { return nint(age - job.options.ModelOptions(6)) + 1; }

}  // namespace

double carer_logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

void initialise_carer_status_for_person(Job& job, std::int32_t row, std::int32_t period) {
  const JobOptions& o = job.options;
  const PopulationStore& p = job.population;
  // The negated comparison also stops on a NaN age.
  if (!(table_at(p.age, "age", row, period) >= 0.5))
    fatal_stop({"problem in call to initialise carer", kContactSupport});
  const int n = age_index_of(job, p.age(row, period));
  std::int32_t a = 0, y = 0;
  derive_age_year_and_pension_ages(job, n, p.bcohort(row), a, y);
  const int able = nint(o.HealthOptions(25));
  const double own = o.SimulationFrameOptions(92) > 0.5 ? health_history(job, row, n) : 1.0;
  const bool couple = adults_at(job, row, n) > 1.5;
  // The partner's state is not known at entry and counts as 1.
  if (!(nint(own) <= able || (couple && 1 <= able))) {
    // No draw is made here, so the event draw keeps its value.
    record_flag(job, row, n, period, 0);
    return;
  }
  CarerRegressors r;
  r.age = a;
  r.graduate = graduate_flag(job, row, a, o.SimulationFrameOptions(91) > 0.5);
  r.couple = couple ? 1.0 : 0.0;
  add_children(job.innovations, row, n + job.derived.table_age_offset, r);
  // With HealthOptions(28) at 2, an own state of 2 gives 1 in a couple and 0 for a single person.
  r.health = couple && std::max(nint(own), 1) >= nint(o.HealthOptions(28)) ? 1.0 : 0.0;
  const double P = carer_logistic(carer_index(o.HealthOptions, kInitial, r));
  record_flag(job, row, n, period, draw_flag(job, row, n, P));
}

void simulate_carer_status(Job& job, std::int32_t period) {
  const JobOptions& o = job.options;
  PopulationStore& p = job.population;
  const int T = p.years_held;
  if (period < 1 || period >= T)
    fatal_stop({"carer transitions asked for column " + std::to_string(period) +
                    ", expected a column before the last year held (" + std::to_string(T) + ")",
                kContactSupport});
  const int next = period + 1;
  const int able = nint(o.HealthOptions(25));
  const bool health_on = o.SimulationFrameOptions(92) > 0.5;
  for (int i = 1; i <= p.unit_count; ++i) {
    // One row acts for the unit: the person present now whose number is the unit's number next
    // year.
    if (!(p.age(i, period) > 0.5) || nint(p.ben_unit(i, next)) != nint(p.psnno(i))) continue;
    // This is the index of the age reached in period + 1, the year whose regressors and draw are
    // used.
    const int o_idx = age_index_of(job, p.age(i, period)) + 1;
    std::int32_t a = 0, y = 0;
    derive_age_year_and_pension_ages(job, o_idx, p.bcohort(i), a, y);
    const bool couple = adults_at(job, i, o_idx) > 1.5;
    int e = 0, partner_index = 0;
    double own = 1.0, partner = 1.0;
    if (health_on) own = health_history(job, i, o_idx);
    if (couple) {
      e = p.spouse_link.present() ? p.spouse_link(i, next) : 0;
      // The partner's row is needed for the copy below, so a missing link stops the run even when
      // health states are off.
      if (e == 0) fatal_stop({"spouse not pre-allocated 2 - please contact TOVEK for support"});
      partner_index = nint(p.age(e, next) - o.ModelOptions(6) + 1);
      if (health_on) partner = health_history(job, e, partner_index);
    }
    int flag = 0;
    if (nint(own) <= able || (couple && nint(partner) <= able)) {
      CarerRegressors r;
      r.age = a;
      r.graduate = graduate_flag(job, i, a, o.SimulationFrameOptions(91) > 0.5);
      r.couple = couple ? 1.0 : 0.0;
      add_children(job.innovations, i, o_idx + job.derived.table_age_offset, r);
      r.health =
          couple && std::max(nint(own), nint(partner)) >= nint(o.HealthOptions(28)) ? 1.0 : 0.0;
      // o_idx - 1 is the age held in `period`, whose flag must already be recorded. The first
      // model age has no earlier record and counts as no care.
      r.previous = o_idx > 1 ? table_at(job.innovations.carer_status_by_age,
                                        "carer history (innovation 24)", i, o_idx - 1)
                             : 0.0;
      const double P = carer_logistic(carer_index(o.HealthOptions, kTransition, r));
      flag = draw_flag(job, i, o_idx, P);
    }
    record_flag(job, i, o_idx, next, flag);
    // The partner gets the flag at its own age index, which may differ from that of row i, and its
    // own event draw is not consumed.
    if (couple) record_flag(job, e, partner_index, next, flag);
  }
}

namespace {

// Regressors of the backward reconstruction at age index n for the stored
// real age: c is the adult count less 1 and the health term flags the
// person's own state above HealthOptions 25.
CarerRegressors backward_regressors(const Job& job, int row, int n, double age, double graduate) {
  CarerRegressors r;
  r.age = age;
  r.graduate = graduate;
  r.couple = adults_at(job, row, n) - 1.0;
  add_children(job.innovations, row, n + job.derived.table_age_offset, r);
  r.health = nint(health_history(job, row, n)) > nint(job.options.HealthOptions(25)) ? 1.0 : 0.0;
  return r;
}

}  // namespace

void initialise_carers(Job& job, std::int32_t skip, int records_complete_year) {
  const JobOptions& o = job.options;
  PopulationStore& p = job.population;
  const int R = p.reference_period;
  const OptionRecord& H = o.HealthOptions;
  const int able = nint(H(25));
  if (job.settings.fresh_population_flag == 1) {
    for (int i = 1; i <= p.unit_count; ++i) {
      // Years run from later to earlier because each draw conditions on the flag of the following
      // year.
      for (int t = R - 1; t >= 1; --t) {
        if (!(p.age(i, t) > 0.1)) continue;
        const int n = nint(p.age(i, t) - o.ModelOptions(6) + 1);
        const double g =
            graduate_flag(job, i, nint(p.age(i, t)), o.SimulationFrameOptions(91) >= 0.5);
        const double own = o.SimulationFrameOptions(92) > 0.5 ? health_history(job, i, n) : 1.0;
        if (nint(own) > able && adults_at(job, i, n) < 1.5) {
          record_flag(job, i, n, t, 0);
          continue;
        }
        const double prior = carer_logistic(
            carer_index(H, kBackwardPrior, backward_regressors(job, i, n, p.age(i, t), g)));
        // With both likelihoods at 1 the posterior below reduces to the prior.
        double q0 = 1.0, q1 = 1.0;
        if (p.age(i, t + 1) > 0.1) {
          const double x =
              carer_index(H, kBackwardNext, backward_regressors(job, i, n + 1, p.age(i, t + 1), g));
          const bool carer_next = table_at(job.innovations.carer_status_by_age,
                                           "carer history (innovation 24)", i, n + 1) > 0.5;
          // l0 and l1 are the chances of care next year after a year without and with care; if
          // next year's flag is 0, their complements are the likelihoods.
          const double l0 = carer_logistic(x), l1 = carer_logistic(x + H(57));
          q0 = carer_next ? l0 : 1.0 - l0;
          q1 = carer_next ? l1 : 1.0 - l1;
        }
        if (prior < 1.0) {
          // Bayes' rule: prior 0.2, q1 = 0.6 and q0 = 0.3 give 0.12 / (0.12 + 0.24) = 1/3. Should
          // both products vanish, 0 / 0 is NaN and fails the range test that follows.
          const double P = q1 * prior / (q1 * prior + q0 * (1.0 - prior));
          if (!(P >= 0.0 && P <= 1.0))
            fatal_stop({"problem identifying probability for initialisation of carers"});
          record_flag(job, i, n, t, draw_flag(job, i, n, P));
        } else {
          // A prior that has rounded to 1 settles the flag without touching the draw.
          record_flag(job, i, n, t, 1);
        }
      }
    }
  }
  if (skip != 0) return;
  // Converts a year to a column, with SimulationFrameOptions(3) standing at column R: for R = 3
  // and 2010 there, 2012 gives 5.
  const int first = records_complete_year - nint(o.SimulationFrameOptions(3)) + R;
  for (int q = std::max(first, 1); q <= p.years_held - 1; ++q) simulate_carer_status(job, q);
}
