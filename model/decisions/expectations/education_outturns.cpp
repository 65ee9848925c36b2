// Education, student and disability-allowance states: they change by rule,
// except education at a student transition age, where a finishing student
// graduates with a probability and every other cell doubles its out-turns
// with one copy of each pair carrying no weight.

#include "core/nint.h"
#include "decisions/expectations/outcome_stages.h"
#include "decisions/expectations/two_outcome_split.h"

namespace {

void set_next_value(DiscExpFrame& f, int first_row, int last_row, double value) {
  ExpectationTables& t = f.ax.tables;
  Vec1<std::int64_t>& dest = f.ax.work.destination_cell;
  const double step = static_cast<double>(f.s) * (value - 1.0);  // education values start at 1
  for (int r = first_row; r <= last_row; ++r) {
    t.outcome_next_state(r, f.d) = value;
    dest(r) = static_cast<std::int64_t>(static_cast<double>(dest(r)) + step);
  }
}

void scale_first_weight(ExpectationTables& t, int first_row, int last_row, double factor) {
  for (int r = first_row; r <= last_row; ++r) t.outcome_probability(r, 1, 1) *= factor;
}

}  // namespace

void education_outcomes(DiscExpFrame& f) {
  const JobOptions& o = f.in.job.options;
  const OutcomeChannels& ch = f.ax.channels;
  const int education = ch.education.cell_value;
  if (ch.education.outcome_count != 2) {
    set_next_value(f, 1, f.n, education);
    f.dimension_step();
    return;
  }
  f.expect_room(2, "education_outcomes");
  const int n = f.n;
  copy_outturn_rows(f, 1, n + 1, n, SplitCopies{});
  ExpectationTables& t = f.ax.tables;
  if (ch.student.cell_value == ch.student_transition_code) {
    // The copies graduate (the graduate category as the options hold it).
    const double graduate = o.EducationOptions(1), stays = o.EducationOptions(106);
    set_next_value(f, n + 1, 2 * n, graduate);
    scale_first_weight(t, n + 1, 2 * n, 1.0 - stays);
    set_next_value(f, 1, n, education);
    scale_first_weight(t, 1, n, stays);
  } else {
    const int graduate = nint(o.EducationOptions(1));
    set_next_value(f, 1, 2 * n, education);
    if (education != graduate) scale_first_weight(t, n + 1, 2 * n, 0.0);
    if (education >= graduate) scale_first_weight(t, 1, n, 0.0);
  }
  f.n = 2 * n;
  f.dimension_step();
}

void student_outcomes(DiscExpFrame& f) {
  const OutcomeChannels& ch = f.ax.channels;
  const int student = ch.student.cell_value;
  ExpectationTables& t = f.ax.tables;
  if (student == ch.student_transition_code) {
    for (int i = 1; i <= f.n; ++i) t.outcome_next_state(i, f.d) = 0.0;  // finishes now
  } else {
    for (int i = 1; i <= f.n; ++i) t.outcome_next_state(i, f.d) = student;
    // Before the first transition age the axis counts student years; from
    // then on it only tells a student from a non-student.
    if (nint(f.in.job.options.EducationOptions(104) - 1.0) > f.ax.period.age)
      f.move_destinations(student);
    else if (student > 0)
      f.move_destinations(1.0);
  }
  f.dimension_step();
}

void dlastate_outcomes(DiscExpFrame& f) {
  const OutcomeChannels& ch = f.ax.channels;
  const bool poor_health =
      nint(f.in.job.options.HealthOptions(44)) <= f.ax.cell.cell_health_pair[0];
  const bool in_state_or_before_pension_age =
      ch.dlastate.cell_value == 1 || f.ax.period.age < f.ax.period.cohort_state_pension_age;
  const double value = poor_health && in_state_or_before_pension_age ? 1.0 : 0.0;
  for (int i = 1; i <= f.n; ++i) f.ax.tables.outcome_next_state(i, f.d) = value;
  f.move_destinations(value);
  f.dimension_step();
}
