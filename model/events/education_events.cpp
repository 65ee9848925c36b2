/*
 * Settles when a person's study ends and which education stages follow, using stored draws.
 * impute_failed_tertiary_education resolves the study end age at the reference year, then walks
 * forward until the last year of study, where a draw decides between graduation and failure.
 * upgrade_education_stepwise is a separate step for one year that may close the stage in force and
 * open a higher one. Both write education and educndage, where level h holds up to and including
 * end age h.
 */
#include "events/education_events.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/nint.h"
#include "events/event_table_reads.h"
#include "events/minimum_wage.h"

namespace {

// Index 1 is the first model age F, so age - F + 1 is the draw of an age and A - F that of the
// year before.
double education_draw(const Job& job, int row, int age_index) {
  return table_at(job.innovations.education_draws, "education draws (innovation 8)", row,
                  age_index);
}

// The failure share C of non-graduates born in the person's birth year. The
// counts are taken from the starting records only when the job asks for it
// (SimulationFrameOptions element 91); without them no graduate or
// non-graduate is counted in any birth year, so C = 0 and no failure is
// imputed.
double failure_share(const Job& job, double age, const Array2<std::int32_t>& counts) {
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  if (counts.extent(1) == 0) return 0.0;
  // The birth year is held within the bounds in elements 11 and 10 before it becomes an index:
  // with 1950 and 1954, a birth year of 1957 counts as 1954 and gives 5.
  const int u = nint(std::min(sf(10), std::max(sf(11), sf(3) - age)) - sf(11) + 1);
  const double B = table_at(counts, "tertiary_cohort_counts", u, 1);
  const double E = table_at(counts, "tertiary_cohort_counts", u, 2);
  const double D = job.options.EducationOptions(106);
  if (D == 1.0 || B < 1.0) return 0.0;
  // If a share D of entrants fails, E graduates imply E D / (1 - D) failures, here spread over the
  // B non-graduates. With E = 30, D = 0.25 and B = 50 that is 10 failures and C = 0.2. D above 1
  // turns C negative and stops the run below.
  double C = E * D / (1.0 - D) / B;
  if (C > 1.0) C = 0.0;
  if (C < 0.0)
    fatal_stop({"problem evaluating fraction of population that failed tertiary education",
                kContactSupport});
  return C;
}

// Stages 1-4 move up one place and a first, non-graduate stage ending at the
// year before study ends is put in front.
void insert_first_stage(PopulationStore& p, int row, double level, double end) {
  // Both loops run downwards so that each value is copied before it is overwritten; the old fifth
  // level is lost.
  for (int h = 5; h >= 2; --h) p.education(row, h) = p.education(row, h - 1);
  for (int h = 4; h >= 2; --h) p.educndage(row, h) = p.educndage(row, h - 1);
  p.education(row, 1) = level;
  p.educndage(row, 1) = end;
}

bool has_education_history(const PopulationStore& p, int row) {
  return p.education.present() && p.educndage.present() && p.education.extent(2) >= 5 &&
         p.educndage.extent(2) >= 4 && row >= 1 && row <= p.education.extent(1) &&
         row <= p.educndage.extent(1);
}

void resolve_reference_markers(Job& job, int row, const Array2<std::int32_t>& counts) {
  PopulationStore& p = job.population;
  const OptionRecord& eo = job.options.EducationOptions;
  const int R = p.reference_period;
  const int F = nint(job.options.ModelOptions(6));
  const double a = p.age(row, R);
  const int A = nint(a);
  const double C = failure_share(job, a, counts);
  Innovations& in = job.innovations;
  double v = table_at(in.education_age_bound_1, "study end age (innovation 20)", row);
  // Values above 900 are markers to be replaced by an age, negative ones mean no tertiary study,
  // and an age already in between is kept.
  if (v > 900.0) {
    // The later end (element 105) is possible only for someone who has reached it; younger people
    // get element 104 whatever the draw.
    v = nint(eo(105)) <= A && education_draw(job, row, A - F) > eo(103) ? eo(105) : eo(104);
    in.education_age_bound_1(row) = v;
    table_at(in.education_age_bound_2, "graduate rates age (innovation 21)", row) = v;
    if (has_education_history(p, row) && nint(p.education(row, 1)) == nint(eo(1)) && eo(2) > 0.5)
      insert_first_stage(p, row, std::max(1.0, eo(1) - 1.0), v - 1.0);
  } else if (v < 0.0 && C > 0.0) {
    // A uniform draw is never 0, so with C = 0 no one fails and no study age
    // is needed: a job without tertiary study leaves elements 104 and 105 at 0.
    const double w = education_draw(job, row, A - F) <= eo(103) ? eo(104) : eo(105);
    const int w_index = nint(w - job.options.ModelOptions(6));
    if (w_index < 1)
      fatal_stop({"failed tertiary study is imputed (EducationOptions element 106 above 0) "
                  "with study ending at age " + std::to_string(nint(w)),
                  "expected EducationOptions elements 104 and 105 above the first age of the "
                  "life course (ModelOptions element 6 = " + std::to_string(F) + ")"});
    // Above C the negative value stays, and the student loop below then matches no column.
    if (education_draw(job, row, w_index) <= C) in.education_age_bound_1(row) = w;
  }
  v = in.education_age_bound_1(row);
  if (p.student.present() && R > 1)
    for (int k = 1; k <= R - 1; ++k)
      if (p.age(row, k) > 0.5 && nint(p.age(row, k)) < nint(v))
        p.student(row, k) = nint(v) == nint(eo(104)) ? 1.0 : 2.0;
}

}  // namespace

int education_stage_at(const PopulationStore& p, std::int32_t row, std::int32_t age) {
  // An end age still belongs to its stage: with ends 21 and 999, age 21 gives stage 1 and age 22
  // stage 2. Past all four ends the result is 5.
  int s = 1;
  while (s <= 4 && age > nint(table_at(p.educndage, "educndage", row, s))) ++s;
  return s;
}

void impute_failed_tertiary_education(Job& job, std::int32_t row, int records_complete_year,
                                      const Array2<std::int32_t>& tertiary_cohort_counts) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& eo = o.EducationOptions;
  const int R = p.reference_period;
  const int T = p.years_held;
  const int F = nint(o.ModelOptions(6));
  // The age must lie above the first model age because the resolver reads draw A - F, which would
  // otherwise be below index 1.
  if (job.settings.fresh_population_flag == 1 &&
      nint(table_at(p.age, "age", row, R) - o.ModelOptions(6)) > 0)
    resolve_reference_markers(job, row, tertiary_cohort_counts);

  Innovations& in = job.innovations;
  // The reference column stands for the year in element 3: column 4 for 2007 puts 2010 in column
  // 7.
  const int first = R + records_complete_year - nint(o.SimulationFrameOptions(3));
  for (int k = std::max(first, 1); k < T; ++k) {
    if (p.age(row, k) < 0.1) continue;
    const int a = nint(p.age(row, k));
    const int v = nint(table_at(in.education_age_bound_1, "study end age (innovation 20)", row));
    if (a >= v) break;
    // With study ending at 22, age 20 only passes its status on; age 21 is the last year and
    // settles the outcome.
    if (a + 1 < v) {
      if (p.student.present()) p.student(row, k + 1) = p.student(row, k);
      continue;
    }
    if (p.student.present())
      for (int c = k + 1; c <= T; ++c) p.student(row, c) = 0.0;
    if (education_draw(job, row, a - F + 1) >= eo(106)) {
      in.education_age_bound_2(row) = a + 1;
      if (has_education_history(p, row)) {
        int n = 0;
        // An end age below ModelOptions 5 counts as recorded. With none recorded, stage 1 is
        // closed at a and the graduate level goes into stage 2.
        for (int h = 1; h <= 4; ++h)
          if (p.educndage(row, h) < o.ModelOptions(5)) ++n;
        if (n < 4) {
          p.educndage(row, n + 1) = a;
          p.education(row, n + 2) = eo(1);
        }
      }
    } else {
      // 999 lies beyond the ages reached, so the graduate test on age is not met.
      in.education_age_bound_2(row) = 999;
    }
    break;
  }
}

void upgrade_education_stepwise(Job& job, std::int32_t row, std::int32_t column, std::int32_t age,
                                std::int32_t calendar_year) {
  const JobOptions& o = job.options;
  const OptionRecord& eo = o.EducationOptions;
  PopulationStore& p = job.population;
  if (age > nint(eo(121))) return;
  if (!has_education_history(p, row))
    fatal_stop({"step-wise up-grading of education of row " + std::to_string(row) +
                    " needs the education histories (education, educndage)",
                kContactSupport});
  const int s = education_stage_at(p, row, age);
  const int e = nint(p.education(row, s));

  // Any one of the three triggers is enough, and each has its own switch.
  bool target = false;
  if (eo(117) > 0.5 && e <= nint(eo(118))) target = true;
  if (eo(119) > 0.5) {
    const double adults = table_at(p.na, "na", row, column);
    if (!(adults > 0.5))
      fatal_stop({"step-wise up-grading of education: row " + std::to_string(row) +
                      " has no adults in column " + std::to_string(column),
                  kContactSupport});
    const double H = adults >= 1.5 ? o.EmploymentOptions(37) : o.EmploymentOptions(36);
    // With a minimum wage of 0.2, H = 40 and element 120 at 1, the limit is 8 per adult.
    if (p.humcap(row, column) / adults <=
        minimum_hourly_wage(job, age, calendar_year) * H * eo(120))
      target = true;
  }
  // The column test must come first, since the first column has no year before it; the test on eqs
  // keeps the division away from zero.
  if (eo(122) > 0.5 && column > 1 && p.eqs(row, column - 1) > 0.01 &&
      p.net(row, column - 1) / p.eqs(row, column - 1) <= eo(123))
    target = true;

  const int F = nint(o.ModelOptions(6));
  if (!target || e >= nint(eo(116)) || !(education_draw(job, row, age - F + 1) <= eo(115))) return;
  if (s >= 4)
    fatal_stop(
        {"problem implementing step-wise up-grading of education", "contact TOVEK for support"});
  // Closing the stage at age - 1 puts the new level in force at this age, so a repeated call finds
  // the target level and returns.
  p.educndage(row, s) = age - 1;
  p.education(row, s + 1) = nint(eo(116));
}
