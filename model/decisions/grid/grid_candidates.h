#pragma once
// Which candidate state dimensions are active at an age: one rule per
// candidate for every age, which the grid, the state layout, the outcome
// channels and the cell state of the expectations all ask. The dimensions of
// the working life (wage and its effects, self-employment, the labour-market
// states, training, education, children) end at the last working age.

#include "decisions/grid/grid_switches.h"
#include "decisions/grid/state_grid.h"

// The ages (in years) and run-wide settings the activity rules compare with.
struct GridAges {
  explicit GridAges(const Job& job);

  int first_age;                     // ModelOptions 6, rounded
  int last_age;                      // ModelOptions 7, rounded
  int last_working_age;              // A5: ModelOptions 5, rounded
  int ramp_end_age;                  // A70: PolicyParameters 70, rounded
  double ramp_divisor;               // D70: PolicyParameters 70 - ModelOptions 6 + 1
  int earliest_pension_take_up_age;  // P2
  int latest_pension_take_up_age;    // P5
  int earliest_state_pension_age;
  int wage_discontinuity_age;
  int training_age;                    // EducationOptions 22, rounded
  int student_first_transition_age;    // EducationOptions 104, rounded
  int student_last_transition_age;     // EducationOptions 105, rounded
  int contribution_states_end_age;     // max(P5, R((1 + ModelOptions 5) x PolicyParameters 59))
  int contribution_states_end_age_factor_age;  // R((1 + ModelOptions 5) x PolicyParameters 59)
  int relationship_end_age;            // DemographicOptions 1, rounded
  int health_first_column_last_index;  // jH: R(HealthOptions 7 - ModelOptions 6 + 1)
  int health_column_age;               // R(HealthOptions 7): column 1 of the pairs up to it
  int pension_state_mode;
  int pp_dimension_suppressed;
  int employment_option_mode;
  int child_group_count;

  int age_in_years(int age_index) const { return first_age + age_index - 1; }
};

// True when the candidate has dimensions at age index j (any j: an index past
// the last age answers for an age the grid does not hold).
bool candidate_active(const GridSwitches& s, const GridAges& g, GridCandidate c, int j);

// Dimensions an active candidate takes: one per child group for the child
// disability and children candidates, else one.
int candidate_width(const GridAges& g, GridCandidate c);

// Split and stride flags of an active candidate's dimensions at age index j.
bool candidate_split(GridCandidate c);
bool candidate_stride(const GridAges& g, GridCandidate c, int j);

const char* candidate_name(GridCandidate c);

// The options that switch the candidate on, as a message names them.
const char* candidate_switch_option(GridCandidate c);
