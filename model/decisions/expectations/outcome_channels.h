#pragma once
// The discrete state channels of an age: for each, whether it is a state
// dimension now and at the next age, and how many next-period outcomes it has;
// from them the number of joint out-turns of a cell and of moving discrete
// dimensions. Settled once per age, before any cell is prepared.

#include "core/job.h"
#include "decisions/expectations/expectation_inputs.h"

struct OutcomeChannel {
  int active_now = 0;   // 1 or 0 (family and child disability: their dimension counts)
  int active_next = 0;  // same convention at the next age
  int cell_value = 0;   // value at the cell being prepared
  int dim_now = 0;      // first position in the state vector now, 0 when absent
  int dim_next = 0;     // and at the next age
  int outcome_count = 1;
};

struct OutcomeChannels {
  // In the order of their dimensions in the state vector.
  OutcomeChannel training, cohort, wage_offer, spouse_wage_offer, child_disability, carer, dlastate,
      health, public_sector, self_employment, wage_discontinuity, student, pension_participation,
      contribution_rate, pension_take_up, education, family;

  int joint_outcome_count = 1;  // X
  int next_discrete_dimension_count = 0;
  int newborn_child_group = 0;  // group born at the next age, 0 when none
  int relationship_outcome_count = 1;
  int child_outcome_count = 1;
  int student_transition_code = -9;  // 1, 2 or -9
};

// The health column of health_pair_table that applies at an age (1 up to
// HealthOptions 7, 2 above) and its number of permitted pairs.
int health_pair_column(const Job& job, int age);
int permitted_health_pair_count(const Array2<double>& health_pair_table, int column);
// The job's health_pair_table; stops when the job has not built it.
const Array2<double>& required_health_pair_table(const ExpectationSettings& settings);

// Settles every channel of `age` and the counts above; cell values and
// positions are reset.
void settle_outcome_channels(const Job& job, const ExpectationSettings& settings, int age,
                             OutcomeChannels& channels);
