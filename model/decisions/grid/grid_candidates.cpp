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
  ramp_divisor = o.PolicyParameters(70) - o.ModelOptions(6) + 1.0;
  earliest_pension_take_up_age = s.earliest_pension_age;
  latest_pension_take_up_age = s.latest_pension_age;
  earliest_state_pension_age = s.earliest_schedule1_age;
  wage_discontinuity_age = s.wage_penalty_age;
  training_age = nint(o.EducationOptions(22));
  student_first_transition_age = nint(o.EducationOptions(104));
  student_last_transition_age = nint(o.EducationOptions(105));
  contribution_states_end_age = std::max(latest_pension_take_up_age,
                                         nint((1.0 + o.ModelOptions(5)) * o.PolicyParameters(59)));
  relationship_end_age = nint(o.DemographicOptions(1));
  health_first_column_last_index = nint(o.HealthOptions(7) - o.ModelOptions(6) + 1.0);
  pension_state_mode = s.pension_state_mode;
  pp_dimension_suppressed = s.pp_dimension_suppressed;
  employment_option_mode = s.employment_option_mode;
  child_group_count = std::max(1, s.child_group_count);
}

namespace {

using C = GridCandidate;

bool active_while_working(const GridSwitches& s, const GridAges& g, C c, int j, int a) {
  const int P2 = g.earliest_pension_take_up_age, P5 = g.latest_pension_take_up_age;
  const bool not_merged = g.pp_dimension_suppressed == 0;
  switch (c) {
    case C::kWealth:
    case C::kWage:
      return true;
    case C::kFirstWageEffect:
      return s.first_wage_effect;
    case C::kSecondWageEffect:
      return s.second_wage_effect;
    case C::kOccupationalPension:
      return s.occupational_pension_modelled || (a > P2 && s.annuity);
    case C::kPersonalPension:
      return s.personal_pension_modelled && not_merged &&
             (a <= P2 || (a <= P5 && s.occupational_pension_modelled));
    case C::kSelfEmploymentValue:
      return s.self_employment_value;
    case C::kCp1Pension:
      return s.cp1_pension;
    case C::kCp2PensionRights:
      return g.pension_state_mode == 1 || (g.pension_state_mode == 2 && a <= P5);
    case C::kIsa:
      return s.isa_modelled;
    case C::kEmploymentOptionValue:
      return g.employment_option_mode == 1;
    case C::kTrainingTime:
      return s.training_modelled;
    case C::kBirthCohort:
      return s.several_cohorts;
    case C::kWageOffer:
      return s.wage_offer;
    case C::kSpouseWageOffer:
      return s.spouse_wage_offer;
    case C::kChildDisability:
      return s.child_disability;
    case C::kCarer:
      return s.carer;
    case C::kDlastate:
      return s.dlastate && a >= g.earliest_state_pension_age - 1;
    case C::kHealth:
      return s.health_modelled && (j > g.health_first_column_last_index || s.health_at_young_ages);
    case C::kPublicSector:
      return s.public_sector;
    case C::kSelfEmployment:
      return s.self_employment;
    case C::kWageDiscontinuity:
      return s.wage_discontinuity && a > g.wage_discontinuity_age;
    case C::kStudent:
      return s.student && a < g.student_last_transition_age;
    case C::kPensionParticipation:
      return s.pension_participation && a < g.contribution_states_end_age;
    case C::kContributionRate:
      return s.contribution_rate && a < g.contribution_states_end_age;
    case C::kPensionTakeUp:
      return s.pension_take_up_decision && P2 < a && a <= P5 && s.penalty_apart_from_take_up;
    case C::kEducation:
      return s.education_modelled;
    case C::kAdults:
      return s.adults_modelled;
    case C::kChildren:
      return s.children_modelled;
  }
  return false;
}

bool active_after_working(const GridSwitches& s, const GridAges& g, C c, int a) {
  const int P5 = g.latest_pension_take_up_age;
  switch (c) {
    case C::kWealth:
      return true;
    case C::kOccupationalPension:
      return s.annuity;
    case C::kPersonalPension:
      return s.personal_pension_modelled && g.pp_dimension_suppressed == 0 && a <= P5 &&
             s.occupational_pension_modelled;
    case C::kCp1Pension:
      return s.cp1_pension;
    case C::kCp2PensionRights:
      return g.pension_state_mode == 1;
    case C::kIsa:
      return s.isa_modelled;
    case C::kBirthCohort:
      return s.several_cohorts;
    case C::kCarer:
      return s.carer;
    case C::kDlastate:
      return s.dlastate;
    case C::kHealth:
      return s.health_modelled;
    case C::kPensionTakeUp:
      return s.pension_take_up_decision && a <= P5;
    case C::kAdults:
      return s.adults_modelled;
    default:
      return false;
  }
}

}  // namespace

bool candidate_active(const GridSwitches& s, const GridAges& g, GridCandidate c, int j) {
  const int a = g.age_in_years(j);
  return a <= g.last_working_age ? active_while_working(s, g, c, j, a)
                                 : active_after_working(s, g, c, a);
}

int candidate_width(const GridAges& g, GridCandidate c) {
  return c == C::kChildDisability || c == C::kChildren ? g.child_group_count : 1;
}

bool candidate_split(GridCandidate c) {
  return static_cast<int>(c) >= static_cast<int>(C::kChildDisability);
}

bool candidate_stride(const GridAges& g, GridCandidate c, int j) {
  if (c == C::kBirthCohort) return true;
  return c == C::kTrainingTime && g.age_in_years(j) > g.training_age;
}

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
