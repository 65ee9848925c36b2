#pragma once
// One year of the household of one woman: whether the unit ends the year
// single or a couple, whether a child is born, the ageing of the children, the
// child who reaches the top child age, and the children who leave with a
// departing partner. All random choices come from the one uniform `draw`, so
// the routine is deterministic; it keeps no state and writes only its outputs,
// so any number of threads may call it at once.
//
// table_mode: 0 (or below) the simulation tables with the ratio adjustments of
// the simulation frame; 1 the year tables; 2 the second, 3 the first lead
// column (modes 1-3 read pmort_all2, which exists only while the parameters
// are derived). partner_exit: below 0 the partner may die and the children of
// a dissolved couple are dropped; 0 separation only, leaving children are
// reported in `departed_children`; above 0 the couple dissolves for certain
// and the children stay.
//
// The vectors have one slot per child age 0..NINT(DemographicOptions 6);
// slot k is 1 when a child of age k - 1 is present.

#include "core/arrays.h"
#include "core/job.h"

void HH_DEMOG_ANNUAL(const Job& job, int woman_age, int year, int group_flag,
                     int restriction_flag, int health_state_1, int health_state_2, double adults,
                     double& next_adults, const Vec1<double>& children,
                     Vec1<double>& next_children, double& birth, Vec1<double>& departed_children,
                     double draw, int table_mode, int partner_exit, int& child_leaves);

// The two probabilities of the step, for callers that replay many years of
// one household with different draws: the probability of ending the year
// single, and the probability of a birth to a unit with `child_class`
// children (0-3, 4 for four or more). Each stops the run as the step does
// for a cell outside the tables.
double household_single_probability(const Job& job, int woman_age, int year, int group_flag,
                                    int restriction_flag, int health_state_1, int health_state_2,
                                    bool couple, bool with_children, int table_mode,
                                    int partner_exit);
double household_birth_probability(const Job& job, int woman_age, int year, bool couple,
                                   int child_class);
