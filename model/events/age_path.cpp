/*
 * Lays out a person's life as positive ages in the store columns and clears records after a death.
 * A known death age extends a path already begun, while the code 999 starts a walk from the lowest
 * model age that settles the death age on the way. With drawn deaths that walk also changes the
 * health draws it tests, so repeating it needs the draws and the death age set afresh. Clearing
 * then relies on the ages and death ages stored by that time.
 */
#include "events/age_path.h"

#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_rows.h"
#include "numerics/age_year_pension_ages.h"

namespace {

// Column 1 is first_series_year, so a series from 2000 has 2010 in column 11. An age or year
// outside the table stops the run.
double death_probability(const Job& job, int g, int year) {
  const Array2<double>& q = job.derived.AgeYearDemographicProfiles(1);
  const int j = year - job.derived.first_series_year + 1;
  if (g < 1 || g > q.extent(1) || j < 1 || j > q.extent(2))
    fatal_stop({"survival test asked for the death probability of age index " +
                    std::to_string(g) + " in " + std::to_string(year) +
                    ", outside the death probabilities (" + std::to_string(q.extent(1)) +
                    " ages, series years " + std::to_string(job.derived.first_series_year) +
                    " to " + std::to_string(job.derived.first_series_year + q.extent(2) - 1) +
                    ")",
                kContactSupport});
  return q(g, j);
}

}  // namespace

void fill_person_age_path(Job& job, std::int32_t row, int records_complete_year) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& sf = o.SimulationFrameOptions;
  const int A6 = nint(o.ModelOptions(6)), A7 = nint(o.ModelOptions(7));
  const int first_year = nint(sf(3));
  const int T = p.years_held;
  if (row < 1 || row > p.age.extent(1) || T > p.age.extent(2))
    fatal_stop({"age path asked for row " + std::to_string(row) + " of a store with " +
                    std::to_string(p.age.extent(1)) + " rows and " +
                    std::to_string(p.age.extent(2)) + " of " + std::to_string(T) + " columns",
                kContactSupport});
  const int D = nint(p.death_age(row));

  if (D != 999) {
    if (records_complete_year >= nint(sf(3) + sf(4) - 1.0)) return;
    // With the reference year 2010 in column 4, records complete to 2012 give column 6. A person
    // without a positive age there is left unchanged.
    int c = p.reference_period + records_complete_year - first_year;
    if (c < 1 || !(p.age(row, c) > 0.5) || c >= T) return;
    const int E = nint(p.emig_age(row));
    for (; c < T; ++c) {
      const int next = nint(p.age(row, c) + 1.0);
      // The death age itself is still written, the emigration age is not: death at 80 keeps 80,
      // emigration at 70 ends with 69. Cells after the stop are not cleared.
      if (next > D || next >= E) break;
      p.age(row, c + 1) = p.age(row, c) + 1.0;
    }
    return;
  }

  const bool draw_deaths = sf(6) >= 0.5;
  // Without drawn deaths the highest model age becomes the death age and bounds the loop below;
  // otherwise 999 stays until the walk finds an age.
  if (!draw_deaths) p.death_age(row) = A7;
  Array2<double>& draws = job.innovations.health_draws;
  const bool own_unit = job.settings.fresh_population_flag == 1;
  for (int g = 1; A6 + g - 1 <= nint(p.death_age(row)); ++g) {
    std::int32_t a = 0, y = 0;
    derive_age_year_and_pension_ages(job, g, p.bcohort(row), a, y);
    const int c = p.reference_period + y - first_year;
    const int I = nint(p.immig_age(row)), E = nint(p.emig_age(row));
    const bool held = c > 0 && c <= T;
    if (draw_deaths && c > p.reference_period && a > I) {
      // Written before the test, so that someone who dies at this age is still present in that
      // year.
      if (held && a < E) p.age(row, c) = a;
      if (row > draws.extent(1) || g > draws.extent(2))
        fatal_stop({"survival test of row " + std::to_string(row) + " needs the event draw of age index " +
                        std::to_string(g) + ", the innovations hold " +
                        std::to_string(draws.extent(1)) + " rows and " +
                        std::to_string(draws.extent(2)) + " ages",
                    kContactSupport});
      const double x = draws(row, g);
      const double q = death_probability(job, g, y);
      if (q >= x || a >= A7) {
        // A table that does not reach 1 at the highest age still ends the life there.
        p.death_age(row) = a;
        break;
      }
      // Survival leaves x above q, so the rescaling spreads x over 0 to 1 again: x = 0.30 and q =
      // 0.1 give 0.2 / 0.9, about 0.22. This also happens for years beyond the last column held.
      draws(row, g) = (x - q) / (1.0 - q);
      continue;
    }
    const bool present = draw_deaths ? (c > 0 && a >= I) : (held && a >= I && a < E);
    if (present && c <= T) {
      p.age(row, c) = a;
      if (c < p.reference_period && own_unit) p.ben_unit(row, c) = p.psnno(row);
    }
    if (a >= A7) {
      // The highest age ends the life also where no survival test is made (the
      // reference year, a year of arrival): no later age has records.
      if (draw_deaths) p.death_age(row) = a;
      break;
    }
  }
}

void apply_deaths_clear_later_records(Job& job, std::int32_t period,
                                      Array2<std::int32_t>* flags) {
  PopulationStore& p = job.population;
  const int T = p.years_held;
  if (period < 1 || period >= T || period > p.age.extent(2))
    fatal_stop({"deaths asked for column " + std::to_string(period) +
                    ", expected a column before the last year held (" + std::to_string(T) + ")",
                kContactSupport});
  // The last year held is refused above because it has no next column to clear. Flags are zeroed
  // in all later columns, the records in this one alone.
  const int next = period + 1;
  StoreArray2* always[] = {&p.ben_unit, &p.region, &p.humcap, &p.ret, &p.w, &p.w2};
  StoreArray2* optional[] = {&p.cp1,   &p.cp2,     &p.dppart, &p.ind_eff,  &p.isa,
                             &p.obw,   &p.OPpen,   &p.OPpenb, &p.PPpen,    &p.PPpenb,
                             &p.PPcr,  &p.pubsec,  &p.semp,   &p.training, &p.unempins,
                             &p.wage_offer, &p.wage_offer2};
  // Each row clears only its own cells.
  parallel_for_rows(1, p.unit_count, [&](int, std::int64_t row) {
    const auto r = static_cast<int>(row);
    if (nint(p.age(r, period)) != nint(p.death_age(r))) return;
    if (flags != nullptr)
      for (int c = next; c <= T && c <= flags->extent(2); ++c)
        if (r <= flags->extent(1)) (*flags)(r, c) = 0;
    for (StoreArray2* a : always)
      if (r <= a->extent(1) && next <= a->extent(2)) (*a)(r, next) = 0.0;
    for (StoreArray2* a : optional)
      if (a->present() && r <= a->extent(1) && next <= a->extent(2)) (*a)(r, next) = 0.0;
  });
}
