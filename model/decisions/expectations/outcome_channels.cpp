#include "decisions/expectations/outcome_channels.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

int health_pair_column(const Job& job, int age) {
  return age <= nint(job.options.HealthOptions(7)) ? 1 : 2;
}

int permitted_health_pair_count(const Array2<double>& health_pair_table, int column) {
  double sum = 0.0;
  for (std::int64_t row = 1; row <= health_pair_table.extent(1); ++row)
    sum += health_pair_table(row, column);
  return nint(sum);
}

const Array2<double>& required_health_pair_table(const ExpectationSettings& settings) {
  if (settings.health_pair_table == nullptr)
    fatal_stop({"the expectations need health_pair_table, which this job has not built"});
  return *settings.health_pair_table;
}

namespace {

// A channel that is on now up to Emax and moves while below it, with two
// outcomes whenever it moves.
void settle_working_age_pair(OutcomeChannel& channel, bool on, int age, int emax) {
  channel.active_now = on && age <= emax ? 1 : 0;
  channel.active_next = on && age < emax ? 1 : 0;
  channel.outcome_count = channel.active_next == 1 ? 2 : 1;
}

void settle_family(const Job& job, const ExpectationSettings& settings, int age, int emax,
                   OutcomeChannels& ch) {
  const JobOptions& o = job.options;
  OutcomeChannel& family = ch.family;
  if (!(o.ModelOptions(18) > 0.1)) return;
  const int nk = settings.child_group_count;
  ch.relationship_outcome_count = age < nint(o.DemographicOptions(1) - 1.0) ? 2 : 1;
  if (age <= emax && o.ModelOptions(19) > 0.1) {
    family.active_now = nk + 1;
    if (age < emax) {
      family.active_next = nk + 1;
      for (int group = 1; group <= nk; ++group) {
        if (age + 1 != nint(o.DemographicOptions(2 * group + 7))) continue;
        ch.newborn_child_group = group;
        ch.child_outcome_count = nint(o.DemographicOptions(2 * group + 6) + 1.0);
      }
    } else {
      family.active_next = 1;  // the child dimensions end at Emax
    }
  } else {
    family.active_now = 1;
    family.active_next = 1;
  }
}

void settle_pension_channels(const Job& job, const ExpectationSettings& settings, int age,
                             OutcomeChannels& ch) {
  const JobOptions& o = job.options;
  const int e = settings.earliest_pension_take_up_age, lt = settings.latest_pension_take_up_age;
  if (o.PolicyParameters(44) > 0.1 && o.EmploymentOptions(12) < 0.5) {
    ch.pension_take_up.active_now = e < age && age <= lt ? 1 : 0;
    ch.pension_take_up.active_next = e <= age && age < lt ? 1 : 0;
  }
  const int lp = std::max(lt, nint((o.ModelOptions(5) + 1.0) * o.PolicyParameters(59)));
  if (o.PensionOptions(14) > 0.1) {
    ch.contribution_rate.active_now = age < lp ? 1 : 0;
    ch.contribution_rate.active_next = age + 1 < lp ? 1 : 0;
    ch.contribution_rate.outcome_count =
        ch.contribution_rate.active_next == 1 ? nint(o.PensionOptions(51)) : 1;
  }
  if (o.PensionOptions(20) > 0.1) {
    ch.pension_participation.active_now = age < lp ? 1 : 0;
    ch.pension_participation.active_next = age + 1 < lp ? 1 : 0;
  }
}

void settle_student_and_education(const Job& job, int age, int emax, OutcomeChannels& ch) {
  const JobOptions& o = job.options;
  const int e1 = nint(o.EducationOptions(105)), e2 = nint(o.EducationOptions(104));
  const bool student_on = o.EducationOptions(6) > 0.1;
  if (student_on) {
    ch.student.active_now = age < e1 ? 1 : 0;
    ch.student.active_next = age + 1 < e1 ? 1 : 0;
  }
  ch.education.outcome_count = 1;
  ch.student_transition_code = -9;
  if (student_on && age < e1) {
    if (age + 1 == e2) {
      ch.education.outcome_count = 2;
      ch.student_transition_code = 1;
    } else if (age + 1 == e1) {
      ch.education.outcome_count = 2;
      ch.student_transition_code = 2;
    }
  }
  if (o.ModelOptions(62) > 0.1) {
    ch.education.active_now = age <= emax ? 1 : 0;
    ch.education.active_next = age < emax ? 1 : 0;
  }
  // A student transition branches the education state; without it at the
  // next age nothing would build the second half of the out-turns.
  if (ch.education.outcome_count == 2 && ch.education.active_next != 1)
    fatal_stop({format("students are modelled (EducationOptions element 6) but education is not a "
                       "state at age %d, the student transition age",
                       age + 1),
                "model education (ModelOptions element 62) up to that age, or switch students "
                "off, and restart"});
}

void settle_wage_discontinuity(const Job& job, const ExpectationSettings& settings, int age,
                               int emax, OutcomeChannel& wd) {
  const JobOptions& o = job.options;
  if (!(o.EmploymentOptions(8) > 0.5)) return;
  const int d = settings.wage_discontinuity_age;
  if (d <= age && age <= emax) {
    wd.active_now = age > d ? 1 : 0;
    if (age < emax || o.EmploymentOptions(12) > 0.0) {
      wd.active_next = 1;
      wd.outcome_count = 2;
    }
  } else if (o.EmploymentOptions(12) > 0.5 && age == emax) {
    wd.active_now = 1;
  }
}

void settle_health(const Job& job, const ExpectationSettings& settings, int age, int amax,
                   OutcomeChannels& ch) {
  const JobOptions& o = job.options;
  if (!(o.ModelOptions(45) > 0.1)) return;
  const Array2<double>& pairs = required_health_pair_table(settings);
  const int t = nint(o.HealthOptions(7));
  const int c1 = permitted_health_pair_count(pairs, 1);
  const int c2 = permitted_health_pair_count(pairs, 2);
  const bool special = o.HealthOptions(43) >= 0.5 && ch.newborn_child_group > 0;
  OutcomeChannel& health = ch.health;
  auto moving = [&](int pairs) {
    health.active_next = 1;
    health.outcome_count = special ? 2 : pairs;
  };
  auto as_above_threshold = [&] {
    health.active_now = 1;
    if (age < amax) moving(c2);
  };
  if (age > t) {
    as_above_threshold();
  } else if (o.HealthOptions(3) < 0.5) {
    if (age == t) moving(c2);
  } else if (age < t) {
    health.active_now = 1;
    moving(c1);
  } else {
    as_above_threshold();
  }
}

void settle_health_states(const Job& job, const ExpectationSettings& settings, int age, int emax,
                          int amax, OutcomeChannels& ch) {
  const JobOptions& o = job.options;
  const int nk = settings.child_group_count;
  if (o.HealthOptions(6) > 0.5) {
    ch.child_disability.active_now = age <= emax ? nk : 0;
    ch.child_disability.active_next = age < emax ? nk : 0;
    ch.child_disability.outcome_count =
        ch.child_disability.active_next > 0 && ch.newborn_child_group > 0 ? 2 : 1;
  }
  if (o.HealthOptions(5) > 0.1) {
    ch.carer.active_now = 1;
    ch.carer.active_next = age < amax ? 1 : 0;
    ch.carer.outcome_count = ch.carer.active_next == 1 ? 2 : 1;
  }
  if (o.HealthOptions(4) > 0.1) {
    const int spa_minus = settings.earliest_state_pension_age - 1;
    ch.dlastate.active_now = age >= spa_minus ? 1 : 0;
    ch.dlastate.active_next = (age >= spa_minus && age < amax) || age + 1 == spa_minus ? 1 : 0;
  }
}

}  // namespace

void settle_outcome_channels(const Job& job, const ExpectationSettings& settings, int age,
                             OutcomeChannels& ch) {
  const JobOptions& o = job.options;
  ch = OutcomeChannels{};
  const int emax = nint(o.ModelOptions(5)), amax = nint(o.ModelOptions(7));
  const int training_age = nint(o.EducationOptions(22));

  settle_family(job, settings, age, emax, ch);
  settle_student_and_education(job, age, emax, ch);
  settle_pension_channels(job, settings, age, ch);
  settle_wage_discontinuity(job, settings, age, emax, ch.wage_discontinuity);
  settle_working_age_pair(ch.self_employment, o.SelfEmploymentOptions(1) > 0.1, age, emax);
  settle_working_age_pair(ch.public_sector, o.EmploymentOptions(7) > 0.1, age, emax);
  settle_health(job, settings, age, amax, ch);
  settle_health_states(job, settings, age, emax, amax, ch);
  const bool wage_offer_on = o.EmploymentOptions(3) > 0.1;
  settle_working_age_pair(ch.wage_offer, wage_offer_on, age, emax);
  settle_working_age_pair(ch.spouse_wage_offer, wage_offer_on && o.EmploymentOptions(4) > 0.5, age,
                          emax);
  if (o.SimulationFrameOptions(12) > 1.5) ch.cohort.active_now = ch.cohort.active_next = 1;
  const bool training_on = o.ModelOptions(64) > 0.5;
  if (training_on) {
    ch.training.active_now = age <= emax ? 1 : 0;
    ch.training.active_next = age < emax ? 1 : 0;
    ch.training.outcome_count = o.EducationOptions(29) > 0.5 && age <= training_age ? 2 : 1;
  }

  // Joint out-turns: the product of the counts that branch. The participation
  // channel adds its two decision out-turns to the contribution-rate count.
  const int contribution_factor =
      ch.contribution_rate.outcome_count + (ch.pension_participation.active_next == 1 ? 2 : 0);
  double x = static_cast<double>(ch.relationship_outcome_count) * ch.child_outcome_count *
             (ch.pension_take_up.active_next == 1 ? 2 : 1) * contribution_factor *
             ch.education.outcome_count * ch.wage_discontinuity.outcome_count *
             ch.self_employment.outcome_count * ch.public_sector.outcome_count *
             ch.health.outcome_count * ch.carer.outcome_count * ch.child_disability.outcome_count *
             ch.wage_offer.outcome_count * ch.spouse_wage_offer.outcome_count;
  if (training_on && age == training_age) x *= 2.0;
  if (!(x < 2147483647.0))
    fatal_stop(
        {format("age %d has %.0f joint next-period out-turns per cell, more than the "
                "expectations can hold",
                age, x)});
  ch.joint_outcome_count = static_cast<int>(std::trunc(x));

  const OutcomeChannel* moving[] = {&ch.cohort,
                                    &ch.wage_offer,
                                    &ch.spouse_wage_offer,
                                    &ch.child_disability,
                                    &ch.carer,
                                    &ch.dlastate,
                                    &ch.health,
                                    &ch.public_sector,
                                    &ch.self_employment,
                                    &ch.wage_discontinuity,
                                    &ch.student,
                                    &ch.pension_participation,
                                    &ch.contribution_rate,
                                    &ch.pension_take_up,
                                    &ch.education,
                                    &ch.family};
  int next_count = age >= training_age ? ch.training.active_next : 0;
  for (const OutcomeChannel* channel : moving) next_count += channel->active_next;
  ch.next_discrete_dimension_count = next_count;
}
