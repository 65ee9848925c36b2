#pragma once
// The stages of a cell's out-turns, in the order DISC_EXP runs them. Each
// fills one or more next-age dimensions and takes their dimension steps.

#include "decisions/expectations/disc_exp.h"

void child_group_outcomes(DiscExpFrame& f);
void relationship_outcomes(DiscExpFrame& f);
void education_outcomes(DiscExpFrame& f);
void pension_take_up_outcomes(DiscExpFrame& f);
void contribution_rate_outcomes(DiscExpFrame& f);
void student_outcomes(DiscExpFrame& f);
void wage_discontinuity_outcomes(DiscExpFrame& f);
void labour_market_probabilities(DiscExpFrame& f);
void self_employment_outcomes(DiscExpFrame& f);
void public_sector_outcomes(DiscExpFrame& f);
void health_outcomes(DiscExpFrame& f);
void dlastate_outcomes(DiscExpFrame& f);
void carer_outcomes(DiscExpFrame& f);
void child_disability_outcomes(DiscExpFrame& f);
void wage_offer_outcomes(DiscExpFrame& f);
void cohort_outcomes(DiscExpFrame& f);
void training_outcomes(DiscExpFrame& f);
void finish_outcomes(DiscExpFrame& f, int& point_work_size, int& node_work_size);
