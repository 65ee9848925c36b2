#pragma once
// Per-age points and bounds of every candidate state dimension, in levels,
// before the assembly picks the active ones and takes logs.

#include "core/arrays.h"
#include "decisions/grid/grid_candidates.h"

// What the grid reads of the derived parameters: the wage age profile (the
// first birth-cohort column of a decision wage-factor table, one value per
// age index) and the lump-sum factor at the earliest pension take-up age.
struct StateGridDerivedInputs {
  Vec1<double> wage_age_profile;
  double pension_lump_sum_factor = 0.0;
};

struct CandidateAxisValues {
  Array3<double> axis;      // (age, component, candidate): points, lower, upper
  Array3<double> children;  // (age, component, child group)
};

// The return factor of the wealth-bound recursion: with risky investment,
// 0.8 exp(ln(mean return) + dispersion x the largest Gauss-Hermite node),
// else the gross return factor on wealth.
double wealth_bound_return_factor(const Job& job);

CandidateAxisValues compute_candidate_axis_values(const Job& job, const GridSwitches& s,
                                                  const GridAges& g,
                                                  const StateGridDerivedInputs& derived);
