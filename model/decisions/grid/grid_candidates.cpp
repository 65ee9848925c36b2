/*
 * Turns the job's options into the ages and modes of GridAges and decides from them, with the
 * switches, which state dimensions exist at an age. A query by age index goes through
 * candidate_active, which converts the index to years and hands both to active_at, where the rules
 * stand. Width, split and stride describe a candidate's dimensions without asking whether it is
 * active, so callers check that first. The two text tables are read by the candidate's number and
 * depend on the order of the enumeration.
 */
#include "decisions/grid/grid_candidates.h"

#include <algorithm>

#include "core/nint.h"

GridAges::GridAges(const Job& job) {
  const JobOptions& o = job.options;
  const JobSettings& s = job.settings;
  first_age = nint(o.ModelOptions(6));
  last_age = nint(o.ModelOptions(7));
  last_working_age = nint(o.ModelOptions(5));
  ramp_end_age = nint(o.PolicyParameters(70));
  // Built from the unrounded options, unlike ramp_end_age. A ramp option of 30 with first age 20
  // gives 30 - 20 + 1 = 11, the number of ages from 20 to 30 inclusive.
  ramp_divisor = o.PolicyParameters(70) - o.ModelOptions(6) + 1.0;
  earliest_pension_take_up_age = s.earliest_pension_age;
  latest_pension_take_up_age = s.latest_pension_age;
  earliest_state_pension_age = s.earliest_schedule1_age;
  wage_discontinuity_age = s.wage_penalty_age;
  training_age = nint(o.EducationOptions(22));
  student_first_transition_age = nint(o.EducationOptions(104));
  student_last_transition_age = nint(o.EducationOptions(105));
  // The factor scales the age after the last working age. With a last working age of 64, a factor
  // of 1 gives 65, and a factor of 0 gives 0, which leaves the latest take-up age to decide in the
  // maximum below.
  contribution_states_end_age_factor_age =
      nint((1.0 + o.ModelOptions(5)) * o.PolicyParameters(59));
  contribution_states_end_age =
      std::max(latest_pension_take_up_age, contribution_states_end_age_factor_age);
  relationship_end_age = nint(o.DemographicOptions(1));
  // Converts an age to an age index, the inverse of age_in_years: age 50 with first age 20 gives
  // 31, and 20 + 31 - 1 is 50 again.
  health_first_column_last_index = nint(o.HealthOptions(7) - o.ModelOptions(6) + 1.0);
  health_column_age = nint(o.HealthOptions(7));
  pension_state_mode = s.pension_state_mode;
  pp_dimension_suppressed = s.pp_dimension_suppressed;
  employment_option_mode = s.employment_option_mode;
  // Held at 1 or more because candidate_width returns it as a number of dimensions; a job without
  // child groups would otherwise give an active candidate no dimension.
  child_group_count = std::max(1, s.child_group_count);
}

namespace {

using C = GridCandidate;

// One rule per candidate for every age: a dimension that ends with the
// working life says so (a <= A5), and the expectations' channels, the state
// layout and the cell state ask these same rules, so the grid's rows above the
// last working age can never disagree with what the expectations build.
bool active_at(const GridSwitches& s, const GridAges& g, C c, int j, int a) {
  const int P2 = g.earliest_pension_take_up_age, P5 = g.latest_pension_take_up_age;
  const int A5 = g.last_working_age;
  const bool working = a <= A5;
  const bool not_merged = g.pp_dimension_suppressed == 0;
  switch (c) {
    case C::kWealth:
      return true;
    case C::kWage:
      return working;
    case C::kFirstWageEffect:
      return s.first_wage_effect && working;
    case C::kSecondWageEffect:
      return s.second_wage_effect && working;
    case C::kOccupationalPension:
      // An occupational pot without an annuity keeps its dimension (with one
      // point at zero once the latest take-up age has passed).
      return s.occupational_pension_modelled || (a > P2 && s.annuity);
    // Any nonzero suppression setting removes this dimension at every age. Otherwise it lasts
    // through P2, and through P5 only beside a modelled occupational pension: with P2 = 55 and P5
    // = 75, ages 56 to 75 need both pensions, and age 76 has no dimension.
    case C::kPersonalPension:
      return s.personal_pension_modelled && not_merged &&
             (a <= P2 || (a <= P5 && s.occupational_pension_modelled));
    case C::kSelfEmploymentValue:
      return s.self_employment_value && working;
    case C::kCp1Pension:
      return s.cp1_pension;
    // Mode 1 keeps the rights at every age and mode 2 through the latest take-up age; other modes
    // give no dimension.
    case C::kCp2PensionRights:
      return g.pension_state_mode == 1 || (g.pension_state_mode == 2 && a <= P5);
    case C::kIsa:
      return s.isa_modelled;
    case C::kEmploymentOptionValue:
      return g.employment_option_mode == 1 && working;
    case C::kTrainingTime:
      return s.training_modelled && working;
    case C::kBirthCohort:
      return s.several_cohorts;
    case C::kWageOffer:
      return s.wage_offer && working;
    case C::kSpouseWageOffer:
      return s.spouse_wage_offer && working;
    case C::kChildDisability:
      return s.child_disability && working;
    case C::kCarer:
      return s.carer;
    // Opens one age before the earliest state pension age: for 66 the first age with the dimension
    // is 65. It has no upper end.
    case C::kDlastate:
      return s.dlastate && a >= g.earliest_state_pension_age - 1;
    // The one rule that compares the age index j instead of the age in years, because its limit is
    // stored as an index.
    case C::kHealth:
      return s.health_modelled && (j > g.health_first_column_last_index || s.health_at_young_ages);
    case C::kPublicSector:
      return s.public_sector && working;
    case C::kSelfEmployment:
      return s.self_employment && working;
    // The penalty age itself is excluded. With penalty age 50 and last working age 64 the state
    // exists from 51 to 64, and also at 65 when penalty and take-up share a state.
    case C::kWageDiscontinuity:
      // With the penalty and pension take-up in one state, the state decided
      // at the last working age is held one age more.
      return s.wage_discontinuity &&
             ((a > g.wage_discontinuity_age && working) ||
              (s.penalty_with_take_up && a == A5 + 1));
    // The comparison is strict: with a last transition age of 25, the state is last held at 24.
    // The two contribution states below end the same way, one age before their end age.
    case C::kStudent:
      return s.student && a < g.student_last_transition_age;
    case C::kPensionParticipation:
      return s.pension_participation && a < g.contribution_states_end_age;
    case C::kContributionRate:
      return s.contribution_rate && a < g.contribution_states_end_age;
    // Open at the lower end and closed at the upper: P2 = 55 and P5 = 75 give the state from 56 to
    // 75.
    case C::kPensionTakeUp:
      return s.pension_take_up_state && P2 < a && a <= P5;
    case C::kEducation:
      return s.education_modelled && working;
    case C::kAdults:
      return s.adults_modelled;
    case C::kChildren:
      return s.children_modelled && working;
  }
  // Reached only by a value that matches no case; it counts as inactive.
  return false;
}

}  // namespace

// Derives the age from j here, so that the index and the age seen by the rules always belong
// together. No range check is made: an index past the last age is simply judged as a later age.
bool candidate_active(const GridSwitches& s, const GridAges& g, GridCandidate c, int j) {
  return active_at(s, g, c, j, g.age_in_years(j));
}

int candidate_width(const GridAges& g, GridCandidate c) {
  return c == C::kChildDisability || c == C::kChildren ? g.child_group_count : 1;
}

// Rests on the numbering of the enumeration: child disability and every candidate numbered after
// it are split. Where a new candidate is inserted therefore decides its flag.
bool candidate_split(GridCandidate c) {
  return static_cast<int>(c) >= static_cast<int>(C::kChildDisability);
}

// Birth cohort has a stride at every age. Training time gains one only after the training age, so
// at that age itself it still has none.
bool candidate_stride(const GridAges& g, GridCandidate c, int j) {
  if (c == C::kBirthCohort) return true;
  return c == C::kTrainingTime && g.age_in_years(j) > g.training_age;
}

// Entries follow the enumeration, whose numbers start at 1, hence the subtraction in the lookup.
// Reordering candidates without reordering this table attaches names to the wrong dimensions, and
// a value outside 1 to kGridCandidateCount would index outside the table.
const char* candidate_name(GridCandidate c) {
  static constexpr const char* kNames[kGridCandidateCount] = {"wealth",
                                                              "wage",
                                                              "first individual wage effect",
                                                              "second individual wage effect",
                                                              "occupational pension",
                                                              "personal pension",
                                                              "self-employment value",
                                                              "CP1 pension",
                                                              "CP2 pension rights",
                                                              "isa",
                                                              "employment option value",
                                                              "training time",
                                                              "birth cohort",
                                                              "wage offer",
                                                              "spouse wage offer",
                                                              "child disability",
                                                              "carer",
                                                              "dlastate",
                                                              "health",
                                                              "public sector",
                                                              "self-employment",
                                                              "wage discontinuity",
                                                              "student",
                                                              "pension participation",
                                                              "contribution rate",
                                                              "pension take-up",
                                                              "education",
                                                              "number of adults",
                                                              "children"};
  return kNames[static_cast<int>(c) - 1];
}

// Same order and numbering as the names above. The texts are kept by hand, so a change to what
// switches a candidate on needs a matching change here.
const char* candidate_switch_option(GridCandidate c) {
  static constexpr const char* kOptions[kGridCandidateCount] = {
      "always present",
      "ModelOptions element 5",
      "WageEquationParameters elements 1 and 4",
      "WageEquationParameters elements 1 and 2",
      "ModelOptions element 11, PensionOptions element 156",
      "ModelOptions elements 26 and 11",
      "SelfEmploymentOptions elements 1 and 3",
      "PensionOptions element 21",
      "PensionOptions element 23",
      "ModelOptions element 47",
      "EmploymentOptions elements 25 to 27",
      "ModelOptions element 64",
      "SimulationFrameOptions element 12",
      "EmploymentOptions element 3",
      "EmploymentOptions element 4",
      "HealthOptions element 6",
      "HealthOptions element 5",
      "HealthOptions element 4",
      "ModelOptions element 45",
      "EmploymentOptions element 7",
      "SelfEmploymentOptions element 1",
      "EmploymentOptions elements 8 and 12",
      "EducationOptions element 6",
      "PensionOptions element 20",
      "PensionOptions element 14",
      "PolicyParameters element 44, EmploymentOptions element 12",
      "ModelOptions element 62",
      "ModelOptions element 18",
      "ModelOptions element 19"};
  return kOptions[static_cast<int>(c) - 1];
}
