/*
 * Settles, for one age, which discrete state channels are dimensions now and at the next age and
 * how many outcomes they have, then combines these into the joint out-turn count and the count of
 * moving dimensions. Presence comes from StateExistence, the outcome counts from job options and
 * the health pair table. The family step must run before the health and child disability steps,
 * because both read the newborn group it finds. A channel that is switched off keeps zero
 * dimensions and one outcome, so it drops out of both the sum and the product. Inconsistent
 * settings or too large a product stop the job.
 */
#include "decisions/expectations/outcome_channels.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/expectations/state_existence.h"

// The boundary age itself still belongs to column 1: with HealthOptions(7) at 80, age 80 gives 1
// and age 81 gives 2. To get the column of the next age, pass age + 1.
int health_pair_column(const Job& job, int age) {
  return age <= nint(job.options.HealthOptions(7)) ? 1 : 2;
}

// Entries act as 0/1 flags over 1-based rows, so their sum is the number of permitted pairs. Ones
// in rows 1, 2, 4 and 5 give 4.
int permitted_health_pair_count(const Array2<double>& health_pair_table, int column) {
  double sum = 0.0;
  for (std::int64_t row = 1; row <= health_pair_table.extent(1); ++row)
    sum += health_pair_table(row, column);
  return nint(sum);
}

// The result refers to the table the settings point at, so that table must outlive every use of
// the reference.
const Array2<double>& required_health_pair_table(const ExpectationSettings& settings) {
  if (settings.health_pair_table == nullptr)
    fatal_stop({"the expectations need health_pair_table, which this job has not built"});
  return *settings.health_pair_table;
}

namespace {

using C = GridCandidate;

// A channel that is a dimension now and at the next age exactly where the
// state grid has the candidate.
void settle_presence(OutcomeChannel& channel, const StateExistence& x, C c, int age) {
  // outcome_count is left alone, so a channel settled by this function only keeps one outcome and
  // does not enlarge the joint count.
  channel.active_now = x.now(c, age) ? 1 : 0;
  channel.active_next = x.next(c, age) ? 1 : 0;
}

// A channel with two outcomes whenever it moves into the next age.
void settle_pair(OutcomeChannel& channel, const StateExistence& x, C c, int age) {
  settle_presence(channel, x, c, age);
  // The count follows the next age, not the current one: a channel that is a dimension now but
  // ends at the next age has one outcome.
  channel.outcome_count = channel.active_next == 1 ? 2 : 1;
}

void settle_family(const Job& job, const ExpectationSettings& settings, const StateExistence& x,
                   int age, OutcomeChannels& ch) {
  const JobOptions& o = job.options;
  OutcomeChannel& family = ch.family;
  if (!x.switches().adults_modelled) return;
  const int nk = settings.child_group_count;
  // There are two outcomes while the next age is still below DemographicOptions(1): with 80 there,
  // age 78 gives 2 and age 79 gives 1.
  ch.relationship_outcome_count = age < nint(o.DemographicOptions(1) - 1.0) ? 2 : 1;
  // The number of adults, then the child groups while they are dimensions
  // (they end at the last working age).
  family.active_now = x.now(C::kChildren, age) ? nk + 1 : 1;
  family.active_next = x.next(C::kChildren, age) ? nk + 1 : 1;
  // Without child groups nk + 1 is also 1, so the first test alone cannot tell children from a
  // dimension for adults only.
  if (family.active_next == nk + 1 && nk > 0) {
    for (int group = 1; group <= nk; ++group) {
      // The options of the groups are interleaved: group 1 has its maximum births in element 8 and
      // its birth age in 9, group 2 in 10 and 11. The loop runs on after a match, so of groups
      // sharing a birth age the highest is kept.
      if (age + 1 != nint(o.DemographicOptions(2 * group + 7))) continue;
      ch.newborn_child_group = group;
      // No birth is an outcome too, so a maximum of 3 children gives 4 outcomes.
      ch.child_outcome_count = nint(o.DemographicOptions(2 * group + 6) + 1.0);
    }
  }
}

// Take-up and participation keep an outcome_count of 1 here although they do branch.
// settle_outcome_channels adds their out-turns from active_next, so code that reads outcome_count
// alone misses them.
void settle_pension_channels(const Job& job, const StateExistence& x, int age,
                             OutcomeChannels& ch) {
  settle_presence(ch.pension_take_up, x, C::kPensionTakeUp, age);
  settle_presence(ch.contribution_rate, x, C::kContributionRate, age);
  ch.contribution_rate.outcome_count =
      ch.contribution_rate.active_next == 1 ? nint(job.options.PensionOptions(51)) : 1;
  settle_presence(ch.pension_participation, x, C::kPensionParticipation, age);
}

// The education state branches at two ages, when the next age equals e2 (code 1) or e1 (code 2).
// With e2 = 31 and e1 = 33, age 30 gives code 1, age 32 gives code 2, and age 31 keeps -9 and one
// outcome. If both ages are equal, code 1 wins because it is tested first.
void settle_student_and_education(const Job& job, const StateExistence& x, int age,
                                  OutcomeChannels& ch) {
  const JobOptions& o = job.options;
  const int e1 = nint(o.EducationOptions(105)), e2 = nint(o.EducationOptions(104));
  const bool student_on = x.switches().student;
  settle_presence(ch.student, x, C::kStudent, age);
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
  // This has to come before the check below, which reads active_next. It does not disturb the
  // outcome count chosen above.
  settle_presence(ch.education, x, C::kEducation, age);
  // A student transition branches the education state; without it at the
  // next age nothing would build the second half of the out-turns.
  if (ch.education.outcome_count == 2 && ch.education.active_next != 1)
    fatal_stop({format("students are modelled (EducationOptions element 6) but education is not a "
                       "state at age %d, the student transition age",
                       age + 1),
                "model education (ModelOptions element 62) up to that age, or switch students "
                "off, and restart"});
}

// The pair table is fetched before the ages are looked at, so a job that models health without the
// table stops at whatever age is settled first.
void settle_health(const Job& job, const ExpectationSettings& settings, const StateExistence& x,
                   int age, int amax, OutcomeChannels& ch) {
  if (!x.switches().health_modelled) return;
  const Array2<double>& pairs = required_health_pair_table(settings);
  OutcomeChannel& health = ch.health;
  health.active_now = x.now(C::kHealth, age) ? 1 : 0;
  // At the last age there is nothing to move into: active_now stands, while active_next stays 0
  // and the outcome count 1.
  if (age >= amax || !x.next(C::kHealth, age)) return;
  // The next age's pairs are counted in the column of the next age.
  const bool special = job.options.HealthOptions(43) >= 0.5 && ch.newborn_child_group > 0;
  // With the column age at 50, age 49 counts column 1 and age 50 already counts column 2. When a
  // group is born and HealthOptions(43) is on, two outcomes replace this count.
  const int column = age + 1 <= x.ages().health_column_age ? 1 : 2;
  health.active_next = 1;
  health.outcome_count = special ? 2 : permitted_health_pair_count(pairs, column);
}

// Child disability has one dimension per child group, but it branches only when a group is born at
// the next age, so nk dimensions can go with a single outcome.
void settle_health_states(const ExpectationSettings& settings, const StateExistence& x, int age,
                          int amax, OutcomeChannels& ch) {
  const int nk = settings.child_group_count;
  ch.child_disability.active_now = x.now(C::kChildDisability, age) ? nk : 0;
  ch.child_disability.active_next = x.next(C::kChildDisability, age) ? nk : 0;
  ch.child_disability.outcome_count =
      ch.child_disability.active_next > 0 && ch.newborn_child_group > 0 ? 2 : 1;
  settle_presence(ch.carer, x, C::kCarer, age);
  // Clearing the next age must precede the outcome count below, or a carer at the last age would
  // still get two outcomes.
  if (age >= amax) ch.carer.active_next = 0;
  ch.carer.outcome_count = ch.carer.active_next == 1 ? 2 : 1;
  settle_presence(ch.dlastate, x, C::kDlastate, age);
  if (age >= amax) ch.dlastate.active_next = 0;
}

}  // namespace

void settle_outcome_channels(const Job& job, const ExpectationSettings& settings, int age,
                             OutcomeChannels& ch) {
  const JobOptions& o = job.options;
  // The steps below write only what their switches turn on, so a struct reused from another age
  // would otherwise carry old values along.
  ch = OutcomeChannels{};
  const StateExistence exists(job, settings);
  const int amax = nint(o.ModelOptions(7));
  const int training_age = nint(o.EducationOptions(22));

  settle_family(job, settings, exists, age, ch);
  settle_student_and_education(job, exists, age, ch);
  settle_pension_channels(job, exists, age, ch);
  settle_pair(ch.wage_discontinuity, exists, C::kWageDiscontinuity, age);
  settle_pair(ch.self_employment, exists, C::kSelfEmployment, age);
  settle_pair(ch.public_sector, exists, C::kPublicSector, age);
  settle_health(job, settings, exists, age, amax, ch);
  settle_health_states(settings, exists, age, amax, ch);
  settle_pair(ch.wage_offer, exists, C::kWageOffer, age);
  settle_pair(ch.spouse_wage_offer, exists, C::kSpouseWageOffer, age);
  settle_presence(ch.cohort, exists, C::kBirthCohort, age);
  const bool training_on = exists.switches().training_modelled;
  if (training_on) {
    settle_presence(ch.training, exists, C::kTrainingTime, age);
    // This count does not enter the joint product, which handles training by itself further down.
    ch.training.outcome_count = o.EducationOptions(29) > 0.5 && age <= training_age ? 2 : 1;
  }

  // Joint out-turns: the product of the counts that branch. The participation
  // channel adds its two decision out-turns to the contribution-rate count.
  const int contribution_factor =
      ch.contribution_rate.outcome_count + (ch.pension_participation.active_next == 1 ? 2 : 0);
  // The cast on the first factor makes the whole chain a double product, so large counts cannot
  // overflow an int before the limit is tested. Two relationship outcomes and four birth outcomes,
  // with all else at 1, give 8.
  double x = static_cast<double>(ch.relationship_outcome_count) * ch.child_outcome_count *
             (ch.pension_take_up.active_next == 1 ? 2 : 1) * contribution_factor *
             ch.education.outcome_count * ch.wage_discontinuity.outcome_count *
             ch.self_employment.outcome_count * ch.public_sector.outcome_count *
             ch.health.outcome_count * ch.carer.outcome_count * ch.child_disability.outcome_count *
             ch.wage_offer.outcome_count * ch.spouse_wage_offer.outcome_count;
  // Training doubles the product at the training age alone. One year earlier
  // training.outcome_count may be 2 while the product is unchanged.
  if (training_on && age == training_age) x *= 2.0;
  // The limit is the largest int, so the conversion below fits. Written as a negation, the test
  // would also stop on a NaN.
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
  // Training counts as a moving dimension only from the training age on, which is why it is absent
  // from the list above. Family and child disability add their dimension counts: two child groups
  // with disability give 3 + 2 = 5.
  int next_count = age >= training_age ? ch.training.active_next : 0;
  for (const OutcomeChannel* channel : moving) next_count += channel->active_next;
  ch.next_discrete_dimension_count = next_count;
}
