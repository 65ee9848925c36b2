/*
 * Compares the pension ages at a person's cohort position with those at the whole positions around
 * it, and returns one of these three positions. The earliest and latest ages are tried first when
 * flexible timing applies. The state pension age decides only if neither of them has snapped the
 * position.
 */
#include "events/pension_cohort.h"

#include <cmath>

#include "core/fatal.h"
#include "events/event_table_reads.h"
#include "numerics/age_year_pension_ages.h"

namespace {

struct Timetables {
  std::int32_t state = 0, earliest = 0, latest = 0;
};

Timetables timetables(const Job& job, std::int32_t period, double position, std::int32_t& age) {
  Timetables t;
  std::int32_t year = 0;
  AgeYearOptionalOutputs out;
  out.state_pension_age = &t.state;
  out.earliest_pension_age = &t.earliest;
  out.latest_pension_age = &t.latest;
  derive_age_year_and_pension_ages(job, period, position, age, year, out);
  return t;
}

}  // namespace

double resolve_pension_cohort_position(const Job& job, std::int32_t row, std::int32_t period) {
  const double c = table_at(job.population.bcohort, "bcohort", row);
  const double c0 = std::trunc(c), c1 = c0 + 1.0;
  std::int32_t A = 0;
  const Timetables t0 = timetables(job, period, c0, A);
  const Timetables t1 = timetables(job, period, c1, A);
  const Timetables tc = timetables(job, period, c, A);

  // An age is passed at A when A - x - 0.5 > 0.
  auto status = [A](std::int32_t x) { return A - x - 0.5; };
  // The 0.5 keeps a status from being zero, so a negative product means that just one neighbour
  // has passed its age.
  auto disagree = [&](std::int32_t Timetables::*x) { return status(t0.*x) * status(t1.*x) < 0.0; };
  auto snap = [&](std::int32_t Timetables::*x) {
    // At A = 26 with ages 25 at c0, 26 at c1 and 26 at c, the statuses are 0.5, -0.5 and -0.5, so
    // c1 is chosen.
    return status(t0.*x) * status(tc.*x) > 0.0 ? c0 : c1;
  };

  double result = c;
  const JobSettings& s = job.settings;
  if (job.options.PolicyParameters(44) > 0.5 && s.earliest_pension_age <= A &&
      A <= s.latest_pension_age) {
    bool snapped = false;
    if (disagree(&Timetables::earliest)) {
      result = snap(&Timetables::earliest);
      snapped = true;
    }
    if (disagree(&Timetables::latest)) {
      if (snapped) fatal_stop({"problem with assumed time variation of pensionable ages"});
      return snap(&Timetables::latest);
    }
    if (snapped) return result;
  }
  if (disagree(&Timetables::state)) result = snap(&Timetables::state);
  return result;
}
