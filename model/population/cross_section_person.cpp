/*
 * Turns a child who leaves home into a new adult row, or sets just the entry states of a row
 * already there. A new row takes its region, education odds and disability from the parent's
 * records of the period before, draws education and health, and then gets its histories, unit and
 * wage offer. Both paths end in the same step, which clears labour and pension states and works
 * out human capital and the pension scheme. Number, age and cohort must be set first, because
 * later draws and table lookups read them.
 */
#include "population/cross_section_person.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/carers.h"
#include "events/demographic_setup.h"
#include "events/event_table_reads.h"
#include "numerics/age_year_pension_ages.h"
#include "population/person_histories.h"

namespace {

// Weight of the second year column for calendar year y; `up_to_first` makes the
// first year itself take column 1 only (the education tables).
double second_column_weight(int y, int first_year, int second_year, bool up_to_first) {
  // The flag matters only when second_year is not above first_year: y = first_year then gets
  // column 1 with the flag and column 2 without it. Otherwise the first year has weight 0 either
  // way.
  if (up_to_first ? y <= first_year : y < first_year) return 0.0;
  if (y >= second_year || second_year <= first_year) return 1.0;
  // Columns for 2000 and 2010 give 2004 a weight of 0.4.
  return static_cast<double>(y - first_year) / (second_year - first_year);
}

double blended_profile(const Array3<double>& table, const char* name, int age_idx, int group,
                       int y, int first_year, int second_year) {
  // Both columns are read even at weight 0 or 1, so the table must hold both for this age and
  // group.
  const double w = second_column_weight(y, first_year, second_year, false);
  return (1.0 - w) * table_at(table, name, age_idx, group, 1) +
         w * table_at(table, name, age_idx, group, 2);
}

// With a first model age of 20 and 4 table ages below it, age 24 gives 9 here and 5 in age_index;
// the two are not interchangeable.
int history_index(const Job& job, double age) {
  return nint(age - job.options.ModelOptions(6)) + job.derived.table_age_offset + 1;
}

int age_index(const Job& job, double age) { return nint(age - job.options.ModelOptions(6)) + 1; }

// The parent's education category in the period before the entry. With education records it steps
// up from level to level while the age of the next change lies below the parent's age, so a change
// at exactly that age does not count yet. Without them it is 2 for a graduate and 1 otherwise.
int parent_education(const Job& job, std::int32_t m, std::int32_t period) {
  const PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int parent_age = nint(table_at(p.age, "age", m, period - 1));
  if (p.education.present()) {
    const int E = nint(o.EducationOptions(1));
    int e = nint(table_at(p.education, "education", m, 1));
    for (int k = 1; k <= std::min(E - 1, 4); ++k) {
      if (!(nint(table_at(p.educndage, "educndage", m, k)) < parent_age)) break;
      e = nint(table_at(p.education, "education", m, k + 1));
    }
    return e;
  }
  const double graduation = table_at(job.innovations.education_age_bound_2, "graduation_age", m);
  return o.SimulationFrameOptions(91) > 0.5 && parent_age >= nint(graduation) ? 2 : 1;
}

// Writes the child into the first free place, one whose number is below 0.5. When all places are
// taken the child goes unrecorded here and nothing stops.
void take_child_place(Job& job, std::int32_t row, std::int32_t new_number, std::int32_t n) {
  PopulationStore& p = job.population;
  for (int k = 1; k <= job.settings.child_place_count; ++k) {
    if (table_at(p.nk_psnno, "nk_psnno", row, k) < 0.5) {
      p.nk_psnno(row, k) = new_number;
      if (p.child_link.present()) table_at(p.child_link, "child_link", row, k) = n;
      return;
    }
  }
}

// The entrant's health state at age index A from the draw v of the event draws,
// leaving the rescaled draw there. A disabled entrant is drawn among the states
// above HealthOptions 25 only. When the probabilities stop short of the draw
// the last state is taken.
int draw_entrant_health(Job& job, std::int32_t n, int A, bool disabled) {
  const JobOptions& o = job.options;
  const Array4<double>& HT = job.derived.HealthTransitionFirstTable;
  const int states = nint(o.HealthOptions(1));
  // A reference, so the rescaling below changes the stored draw.
  double& v = table_at(job.innovations.health_draws, "health draws (innovation 11)", n, A);
  const int lo = disabled ? nint(o.HealthOptions(25)) : 0;
  double total = 1.0;
  if (disabled) {
    total = 0.0;
    // Dividing by this sum makes the probabilities of the states above lo add up to 1.
    for (int k = lo + 1; k <= states; ++k) total += table_at(HT, "health transitions", A, k, 1, 3);
  }
  if (!(v > 0.0) || !(total > 0.0) || lo >= states) return lo;
  double before = 0.0, at = 0.0;
  int state = states;
  for (int k = lo + 1; k <= states; ++k) {
    before = at;
    at += table_at(HT, "health transitions", A, k, 1, 3) / total;
    if (at >= v) {
      state = k;
      break;
    }
  }
  // With probabilities 0.3 and 0.4, a draw of 0.5 picks state 2 and becomes (0.5 - 0.3) / 0.4 =
  // 0.5, uniform again within the state. The clamp covers a draw beyond the last cumulative value.
  if (at > before) v = std::clamp((v - before) / (at - before), 0.0, 1.0);
  return state;
}

void entry_period_states(Job& job, std::int32_t n, std::int32_t period);

}  // namespace

Vec1<double> entrant_education_cumulative(const Job& job, std::int32_t parent_category,
                                          std::int32_t year, bool disabled) {
  const JobOptions& o = job.options;
  const Array3<double>& T = job.derived.EducationTransitionProbabilities;
  const Array2<double>& D = job.derived.EducationStateFactors;
  const int E = nint(o.EducationOptions(1));
  const double w =
      second_column_weight(year, job.settings.ng1_first_column, job.settings.ng1_last_column, true);
  Vec1<double> cumulative(E);
  double sums[2] = {1.0, 1.0};
  if (disabled) {
    sums[0] = sums[1] = 0.0;
    for (int k = 1; k <= E; ++k)
      for (int c = 1; c <= 2; ++c)
        sums[c - 1] += table_at(T, "education transitions", k, parent_category, c) *
                       table_at(D, "education state factors", k, c);
  }
  double c_k = 0.0;
  for (int k = 1; k <= E; ++k) {
    double q[2];
    for (int c = 1; c <= 2; ++c) {
      q[c - 1] = table_at(T, "education transitions", k, parent_category, c);
      if (disabled)
        q[c - 1] = sums[c - 1] > 0.0
                       ? q[c - 1] * table_at(D, "education state factors", k, c) / sums[c - 1]
                       : 0.0;
    }
    c_k += q[0] * (1.0 - w) + q[1] * w;
    cumulative(k) = c_k;
  }
  return cumulative;
}

// Scans the whole store, not just the rows in use; an empty store gives 0.
double largest_person_number(const PopulationStore& p) {
  double largest = 0.0;
  for (int r = 1; r <= p.psnno.size(); ++r) largest = std::max(largest, p.psnno(r));
  return largest;
}

void project_cross_section_person(Job& job, CrossSectionWork& work, std::int32_t m,
                                  std::int32_t s, std::int32_t period, std::int32_t& row_count,
                                  std::optional<std::int32_t> existing_row) {
  // For an existing row, m, s and row_count are not used.
  if (existing_row) {
    entry_period_states(job, *existing_row, period);
    return;
  }
  PopulationStore& p = job.population;
  Innovations& in = job.innovations;
  const JobOptions& o = job.options;
  const OptionRecord& sf = o.SimulationFrameOptions;
  const OptionRecord& eo = o.EducationOptions;
  const JobSettings& js = job.settings;
  const int rows = p.psnno.size();
  // Tested before the count is raised, so row_count still names the last row in use when this
  // stops.
  if (row_count + 1 > rows || row_count + 1 > js.population_size)
    fatal_stop({"new adult asked for row " + std::to_string(row_count + 1),
                "expected a row within the store's " + std::to_string(rows) + " rows",
                kContactSupport});

  // 1-2. The row and its person number.
  const std::int32_t n = ++row_count;
  // Taking the last row reports the year before the entry: with 2010 as the year of reference
  // period 4, an entry in period 6 reports 2011.
  if (n == js.population_size)
    record_store_full(work.status, nint(sf(3)) - p.reference_period + period - 1);
  // A kept number of 0 means not known, and the store is scanned instead.
  const std::int32_t number = nint(work.largest_person_number > 0
                                       ? work.largest_person_number
                                       : largest_person_number(p)) +
                               1;
  if (work.transfer_marks_by_period)
    table_at(*work.transfer_marks_by_period, "transfer_marks_by_period", m, period - 1) = n;
  else if (work.pending_transfer_marks)
    table_at(*work.pending_transfer_marks, "pending_transfer_marks", m) = n;

  // 4-6. The child's disability, the parent's education, the parents' places.
  const int nb = nint(o.DemographicOptions(6) + 1);
  const double parent_age = table_at(p.age, "age", m, period - 1);
  // Slot nb is the oldest: slot 1 holds age 0, so with DemographicOptions 6 at 19 slot 20 holds
  // those aged 19, who enter at 20.
  const int d = o.HealthOptions(6) > 0.5
                    ? nint(table_at(in.disabled_children_by_age, "disabled_children_by_age", m,
                                    history_index(job, parent_age), nb))
                    : 0;
  const int e_m = parent_education(job, m, period);
  if (js.child_place_count > 0) {
    take_child_place(job, m, number, n);
    if (s > 0) take_child_place(job, s, number, n);
  }

  // 7-8. Identity and birth cohort.
  p.psnno(n) = number;
  // Without this the next new adult of the period would get the same number.
  if (work.largest_person_number > 0) work.largest_person_number = number;
  p.donor(n) = p.psnno(m);
  // Minus 1 marks a person who did not immigrate; the births code tests for it and compares it
  // with ages.
  p.immig_age(n) = -1;
  if (p.immig_type.present()) p.immig_type(n) = 0;
  p.emig_age(n) = 999;
  for (int j = 1; j <= p.inherit_age.extent(2); ++j) p.inherit_age(n, j) = 999;
  for (int j = 1; j <= p.inherit_val.extent(2); ++j) p.inherit_val(n, j) = 0;
  p.yrenter(n) = sf(3) + period - p.reference_period;
  const double entry_age = o.DemographicOptions(6) + 1;
  table_at(p.age, "age", n, period) = entry_age;
  p.region(n, period) = table_at(p.region, "region", m, period - 1);
  if (sf(12) > 1.5) {
    // Maps the birth year linearly onto the cohorts: SimulationFrameOptions 11 gives 1 and element
    // 10 gives the last. With 1940, 2000 and 7 cohorts, birth in 1970 gives 4. The result may be
    // fractional and is held within 1 to the last cohort.
    const double x = (sf(3) + period - p.reference_period - entry_age - sf(11)) /
                         (sf(10) - sf(11)) * (sf(12) - 1) +
                     1;
    p.bcohort(n) = std::min(sf(12), std::max(1.0, x));
  } else {
    p.bcohort(n) = 1;
  }

  // 9-10. Education drawn from the parent's category.
  const int A = nint(entry_age - o.ModelOptions(6) + 1);
  std::int32_t a = 0, y = 0;
  derive_age_year_and_pension_ages(job, A, p.bcohort(n), a, y);
  // A copy, unlike the health draw: what is left of it after the education choice decides the wage
  // offer below, and the stored draw stays as it was.
  double u = table_at(in.labour_status_draws, "labour_status_draws", n, A);
  const int E = nint(eo(1));
  const Vec1<double> cumulative = entrant_education_cumulative(job, e_m, y, d == 1);
  int level = 1;
  double student = 0;
  for (int k = 1; k <= E; ++k) {
    // The first level whose cumulative value reaches u is taken; if none does, level 1 and student
    // 0 stand.
    if (!(cumulative(k) >= u)) continue;
    const double before = k > 1 ? cumulative(k - 1) : 0.0;
    if (cumulative(k) > before) u = (u - before) / (cumulative(k) - before);
    level = k;
    // A draw of the top level can mean still studying for it: the person starts one level lower,
    // and the remaining draw picks one of two study end ages. With q = 0.5, u = 0.25 gives student
    // 1 and u = 0.5; u = 0.6 gives student 2 and u = 0.2.
    if (k == E && eo(2) > 0.5 && eo(6) > 0.5) {
      level = nint(eo(1) - 1);
      const double q = eo(103);
      if (u <= q && q > 0) {
        u = u / q;
        student = 1;
        in.education_age_bound_1(n) = eo(104);
      } else {
        if (q < 1) u = (u - q) / (1 - q);
        student = 2;
        in.education_age_bound_1(n) = eo(105);
      }
    }
    // u has been rescaled, so it must not be compared with further levels.
    break;
  }
  if (p.education.present()) {
    for (int k = 1; k <= p.education.extent(2); ++k) p.education(n, k) = level;
    // Change ages of 999 make parent_education stop at the first level if this person later
    // becomes a parent.
    for (int k = 1; k <= p.educndage.extent(2); ++k) p.educndage(n, k) = 999;
  }
  in.education_age_bound_2(n) = 999;
  if (p.student.present()) p.student(n, period) = student;

  // 11. Health state at entry.
  const int health = draw_entrant_health(job, n, A, d == 1);
  table_at(in.health_state_by_age, "health_by_age", n, A) = health;
  if (p.hlthstate.present()) p.hlthstate(n, period) = health;

  // 12-16. Histories, projection flags, family history and carer status.
  complete_person_histories(job, n);
  // Flag 1 marks the entry period and 2 the later periods with an age; periods without one keep
  // their flag.
  if (work.forward_projection_flags)
    for (int t = period; t <= p.years_held; ++t)
      if (p.age(n, t) > 0.5)
        table_at(*work.forward_projection_flags, "forward_projection_flags", n, t) =
            t == period ? 1 : 2;
  initialise_demographics_for_person(job, n, period);
  // A unit of 0 leaves an entrant in a couple open to match_couples, which passes over rows
  // already in a unit. A single heads a unit under its own number.
  p.ben_unit(n, period) =
      table_at(in.adults_by_age, "adults_by_age", n, job.derived.table_age_offset + 1) >= 1.5
          ? 0.0
          : p.psnno(n);
  initialise_carer_status_for_person(job, n, period);

  // 17-18. Labour states and the wage offer.
  derive_age_year_and_pension_ages(job, age_index(job, p.age(n, period)), p.bcohort(n), a, y);
  if (p.pubsec.present()) p.pubsec(n, period) = 0;
  if (p.semp.present()) p.semp(n, period) = 0;
  if (p.wage_offer.present()) {
    const LabourMarketRates& L = job.derived.LabourMarketRateProfiles;
    const int yi = y - job.derived.first_series_year + 1;
    const bool health_on = o.ModelOptions(45) > 0.5 && o.HealthOptions(3) > 0.5;
    const int hs = health_on ? nint(p.hlthstate.present() ? p.hlthstate(n, period) : 1.0) : 1;
    const double UA = table_at(L.FinancialUnemploymentRatesA, "unemployment rates (pair A)", A, yi);
    double q = UA;
    // By default the pair A rate applies; with both options on, the education level chooses. A
    // student was put one level below the top and so gets a non-graduate rate.
    if (!(o.ModelOptions(62) < 0.5 || eo(3) < 0.5)) {
      q = level < E ? table_at(L.NonGraduateUnemploymentRates, "non-graduate unemployment rates",
                               A, yi, level)
                    : table_at(L.FinancialUnemploymentRatesB, "unemployment rates (pair B)", A, yi);
    }
    // The health state scales the rate by its ratio to pair A: 0.08 with a state rate of 0.10 and
    // UA = 0.05 becomes 0.16. A zero UA leaves q as it is, which avoids a division by zero.
    if (health_on) {
      if (hs > nint(o.HealthOptions(12)))
        q = 0;
      else if (UA > 0)
        q = q * table_at(L.HealthStateUnemploymentRates, "health-state unemployment rates", A, yi,
                         hs) /
            UA;
    }
    // An offer (1) needs a draw at or above the unemployment rate, so a rate of 0 gives one for
    // any draw.
    p.wage_offer(n, period) = q <= u ? 1 : 0;
    if (p.wage_offer2.present()) p.wage_offer2(n, period) = 1;
  }
  entry_period_states(job, n, period);
}

namespace {

// Works for new and existing rows alike; age, cohort, adults and health of the row must be in
// place before the call.
void entry_period_states(Job& job, std::int32_t n, std::int32_t t) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  const DerivedParameters& dp = job.derived;
  table_at(p.w, "w", n, t) = 0;
  p.ret(n, t) = 0;
  for (StoreArray2* a : {&p.cp1, &p.cp2, &p.ind_eff, &p.isa, &p.obw, &p.unempins, &p.training})
    if (a->present()) (*a)(n, t) = 0;
  if (p.OPpen.present()) {
    p.OPpen(n, t) = 0;
    if (p.OPpenb.present()) p.OPpenb(n, t) = 0;
  }
  if (p.PPpen.present()) {
    p.PPpen(n, t) = 0;
    if (p.PPpenb.present()) p.PPpenb(n, t) = 0;
  }

  const int A = age_index(job, p.age(n, t));
  std::int32_t a = 0, y = 0;
  derive_age_year_and_pension_ages(job, A, p.bcohort(n), a, y);
  const int yi = y - dp.first_series_year + 1;
  const int h = job.derived.table_age_offset + A;
  const bool couple =
      table_at(job.innovations.adults_by_age, "adults_by_age", n, h) >= 1.5;
  // Couples use their own wage profiles only if ModelOptions 18 is on, but the pension wage below
  // is raised or lowered for any couple.
  const bool couple_group = couple && o.ModelOptions(18) >= 0.1;
  const int E = nint(o.EducationOptions(1));

  // Human capital: the potential wage of the person's group with the row's
  // wage shock, in units of the year's wage index and the profile factors.
  double Y, mu, var, f_e = 1.0, f_h = 1.0;
  const auto& W = dp.EmployeeWageProfiles;
  if (o.ModelOptions(62) < 0.5) {
    Y = table_at(dp.MacroYearSeries(7), "wage index of all employees", yi);
    mu = table_at(W(couple_group ? 7 : 1), "employee wage profile", A, yi);
    var = table_at(W(couple_group ? 8 : 2), "employee wage profile", A, yi);
  } else {
    const int e = nint(table_at(p.education, "education", n, 1));
    Y = table_at(dp.MacroYearSeries(8), "wage index of non-graduates", yi);
    mu = table_at(W(couple_group ? 11 : 5), "non-graduate wage profile", A, yi);
    var = table_at(W(couple_group ? 12 : 6), "non-graduate wage profile", A, yi);
    // The top level keeps a factor of 1 when EducationOptions 2 is on.
    if (o.ModelOptions(62) > 0.5 && o.EducationOptions(10) > 0.5 &&
        (e < E || o.EducationOptions(2) < 0.5))
      f_e = blended_profile(dp.NonGraduateWageProfile, "NonGraduateWageProfile", A, e, y,
                            job.settings.ng2_first_column, job.settings.ng2_last_column);
  }
  if (o.ModelOptions(45) > 0.5 && o.HealthOptions(3) > 0.5)
    f_h = blended_profile(dp.HealthWageProfile, "HealthWageProfile", A,
                          nint(table_at(p.hlthstate, "hlthstate", n, t)), y,
                          job.settings.hl3_first_column, job.settings.hl3_last_column);
  const double shock = table_at(job.innovations.wage_shocks, "wage shocks (innovation 1)", n, 1);
  // A mean log wage of log 300, no variance and an index of 2 give 150.
  p.humcap(n, t) = std::exp(mu) * std::exp(std::sqrt(var) * shock) / f_e / f_h / Y;

  // Private-pension scheme state from the potential wage band.
  if (po(14) > 0.5) {
    // Undoes the three divisions to get back the wage in the units of the band limits.
    double wage = p.humcap(n, t) * f_e * f_h * Y;
    if (couple) {
      const OptionRecord& w2 = o.WageEquation2Parameters;
      wage *= w2(1) > 0.5 ? std::exp(w2(22) * o.ModelOptions(6) + w2(19))
                          : o.CouplesParameters(12);
    }
    const double x =
        std::min(std::max(wage, o.StatePensionOptions(7)), o.StatePensionOptions(8));
    // Picks the block of probabilities by wage band: 65 on up to the lower limit, 71 on between
    // the limits, 77 on above the upper one.
    const int first = x <= po(64) ? 65 : (x > po(70) ? 77 : 71);
    const double v = table_at(job.innovations.pension_rate_category_draws,
                              "pension rate category draws (innovation 3)", n, 1);
    // State 5 takes what four probabilities leave over: with 0.4, 0.3, 0.1 and 0.1, a draw of 0.5
    // gives state 2 and 0.95 gives state 5.
    int state = 5;
    double cumulative = 0.0;
    for (int k = 1; k <= 4; ++k) {
      cumulative += po(first + k - 1);
      if (v <= cumulative) {
        state = k;
        break;
      }
    }
    if (p.PPcr.present()) p.PPcr(n, t) = state;
    if (p.dppart.present()) p.dppart(n, t) = po(86 + state);
  } else if (p.dppart.present()) {
    // Without the draw the row gets the same element as state 1, and PPcr is left alone.
    p.dppart(n, t) = po(87);
  }
}

}  // namespace
