#pragma once
// The person-level procedures of a unit's forward step: the education level
// and the health, disability and carer states of the period; the factors that
// scale next period's wage (retirement ramp, wage growth of the education
// group, non-graduate and health profiles); on-the-job training with its cost,
// time and progress; next period's human capital under the unit's wage model
// and the expected wage of next period.

#include "simulation/forward/forward_step_context.h"

void education_and_health_states(ForwardStep& f);  // education, graduate, health, care
void next_period_wage_factors(ForwardStep& f);     // ramp, growth, profile factors
void training_progress(ForwardStep& f);            // cost, time, training and ind_eff of g1
void next_human_capital(ForwardStep& f);           // humcap(h, g1)
void compute_expected_next_wage(ForwardStep& f);   // expected_next_wage

// Column 1 before the first profile year, column 2 from the second on, and
// between them the blend that belongs to the next year.
double next_year_profile_blend(double column1, double column2, int year, int first_year,
                               int second_year);
