/*
 * Builds the switches and ages that answer whether a dimension exists at an age. The ages start
 * from the job, and the settings of the expectations then overwrite the run-wide ones.
 */
#include "decisions/expectations/state_existence.h"

#include <algorithm>

namespace {

// The grid's ages with the run-wide settings the expectations hold.
GridAges ages_of(const Job& job, const ExpectationSettings& s) {
  GridAges g(job);
  g.earliest_pension_take_up_age = s.earliest_pension_take_up_age;
  g.latest_pension_take_up_age = s.latest_pension_take_up_age;
  g.earliest_state_pension_age = s.earliest_state_pension_age;
  g.wage_discontinuity_age = s.wage_discontinuity_age;
  // The later of the two ages wins: 75 and 60 give 75.
  g.contribution_states_end_age =
      std::max(s.latest_pension_take_up_age,
               g.contribution_states_end_age_factor_age);
  g.pension_state_mode = s.pension_rights_mode;
  g.pp_dimension_suppressed = s.pension_pots_merged;
  g.employment_option_mode = s.employment_option_mode;
  // At least one child group is kept, even when the settings give zero.
  g.child_group_count = std::max(1, s.child_group_count);
  return g;
}

}  // namespace

StateExistence::StateExistence(const Job& job, const ExpectationSettings& settings)
    : switches_(job), ages_(ages_of(job, settings)) {}
