/*
 * Walks one row's columns in time order and sets the state in column c + 1 from age and health in
 * column c. The age mark passes from step to step, so the columns cannot be taken in another
 * order.
 */
#include "events/disability_history.h"

#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "numerics/age_year_pension_ages.h"

void complete_disability_state_history(Job& job, std::int32_t row) {
  PopulationStore& p = job.population;
  Innovations& in = job.innovations;
  const JobOptions& o = job.options;
  const int T = p.years_held;
  const int threshold = nint(o.HealthOptions(44));
  const Array2<double>& history = in.health_state_by_age;
  if (row < 1 || row > p.age.extent(1) || T > p.age.extent(2) ||
      row > in.disability_age_mark.extent(1) || row > history.extent(1))
    fatal_stop({"disability history asked for row " + std::to_string(row) +
                    ", outside the population store or the innovations",
                kContactSupport});
  for (int c = 1; c < T; ++c) {
    if (!(p.age(row, c) > 0.1 && p.age(row, c + 1) > 0.1)) continue;
    const int g = nint(p.age(row, c) - o.ModelOptions(6) + 1.0);
    std::int32_t a = 0, y = 0, pension_age = 0;
    derive_age_year_and_pension_ages(job, g, p.bcohort(row), a, y,
                                     {.state_pension_age = &pension_age});
    // This skip precedes the bounds check, so young ages outside the health history do not stop
    // the run.
    if (a + 1 < job.settings.last_age_before_schedule1) continue;
    if (g < 1 || g > history.extent(2))
      fatal_stop({"disability history of row " + std::to_string(row) + " found age " +
                      std::to_string(a) + " in column " + std::to_string(c) +
                      ", outside the health-state history",
                  kContactSupport});
    const int h = nint(history(row, g));
    const int carried = nint(in.disability_age_mark(row));
    // With pension age 65, bad health at 64 sets the mark to 65; at 65 only that mark lets the
    // state go on, to 66. The mark moves even when dlastate is absent.
    if (h >= threshold && (a < pension_age || a == carried)) {
      in.disability_age_mark(row) = a + 1;
      if (p.dlastate.present() && c + 1 <= p.dlastate.extent(2)) p.dlastate(row, c + 1) = 1.0;
    }
  }
}
