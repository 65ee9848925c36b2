#pragma once
// The benefit units that the reduced-form decisions evaluate in one call, and
// their explanatory variables. At the simulated age every row has one
// calendar year, so a row belongs to at most one period column of the call:
// the column of its year, when that lies in the call's range, the row is
// present there and it is the reference adult of its unit.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"
#include "numerics/ranking.h"
#include "simulation/reduced_forms/reduced_form_equations.h"
#include "simulation/simulation_work.h"

inline constexpr int kSingleUnit = 1;
inline constexpr int kCoupleUnit = 2;

struct ReducedFormUnit {
  int column = 0;  // period column of the unit; 0 when the row is not evaluated
  int type = kSingleUnit;
  // Time coordinates of the row at the simulated age.
  std::int32_t age = 0;
  std::int32_t year = 0;
  std::int32_t years_since_model_base = 0, years_since_policy_base = 0, years_since_first = 0;
  std::int32_t state_pension_age = 0, state_pension_rule = 0;
  std::int32_t earliest_pension_age = 0;                      // timetable 2
  std::int32_t threshold_regime2 = 0, threshold_regime3 = 0;  // timetables 3, 4
  std::int32_t latest_pension_age = 0;                        // timetable 5
  std::int32_t wage_penalty_age = 0;
  double draw = 0.0;  // shared by the unit's equations, rescaled after each use
  ReducedFormTerms terms;
  double education_level = 1.0;
  double health1 = 1.0, health2 = 1.0, disability = 0.0, carer = 0.0;
  int wealth_decile = 0, labour_decile = 0, net_income_decile = 0;
};

// The work data of one call.
struct ReducedFormUnits {
  int age = 0;  // the simulated age
  int direction = 1;
  int first_column = 0, last_column = 0;
  Vec1<ReducedFormUnit> rows;  // by population row
  // Column x unit type: every unit, and those with labour income above 0.01.
  Array2<std::int32_t> unit_counts;
  Array2<std::int32_t> earning_counts;
  // The ranking values of the rows and their ranks.
  SortRankVectors ranking;

  // The column whose values are known: the later one in the backward direction.
  int data_column(const ReducedFormUnit& unit) const {
    return direction < 0 ? unit.column + 1 : unit.column;
  }
};

// Selects the units of the columns first..last and fills their explanatory
// variables, draws and unit counts; when `rank_wealth` is true, also their
// wealth as the ranking values (all other rows 0).
void select_reduced_form_units(Job& job, const SimulationWork& work, int first_column,
                               int last_column, int direction, bool rank_wealth,
                               ReducedFormUnits& units);

// The wages of the unit at its column, with the employment codes the store
// holds there, into the row's four precomputed wage results (also writing its
// labour income and leisure).
void compute_reduced_form_wages(Job& job, SimulationWork& work, const ReducedFormUnit& unit,
                                int row, const AgeStateBounds& bounds);

// Table reads at the unit's year; an index outside a table stops the run.
double reduced_form_annuity_price(const Job& job, int age_idx, int year);
double reduced_form_earnings_index(const Job& job, int year);
double reduced_form_year_series(const Job& job, int series, int year);
